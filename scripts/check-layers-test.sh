#!/usr/bin/env bash
# Runs scripts/check-layers.sh over small made-up trees: an upward include
# fails with its file:line and layers, an allowed one passes only with its
# reason, and includes of the same or a lower folder pass.
set -u
check=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/check-layers.sh
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fails=0

expect() { # expect <status> <exact output>
    local out status
    out=$(bash "$check" "$root" 2>&1)
    status=$?
    if [ "$status" != "$1" ] || [ "$out" != "$2" ]; then
        printf 'case %s: status %s, output:\n%s\nwanted status %s, output:\n%s\n' "$3" "$status" "$out" "$1" "$2"
        fails=$((fails + 1))
    fi
}

mkdir -p "$root/sources/core" "$root/sources/winbox" "$root/sources/driver/linux" "$root/scripts"
printf '#include "kq_low.h"\n' > "$root/sources/winbox/kq_high.h"
printf '// the core\n' > "$root/sources/core/kq_low.h"
printf '#include "kq_low.h"\n#include <vector>\n' > "$root/sources/driver/linux/kq_host.cpp"
expect 0 "check-layers: every include follows the layers" downward

printf '#include "kq_low.h"\n  #  include "kq_high.h"\n' > "$root/sources/core/kq_low.cpp"
expect 1 "sources/core/kq_low.cpp:2: core (layer 1) includes kq_high.h of winbox (layer 6)
check-layers: 1 fault(s): a lower folder includes a higher one outside scripts/layers-allow.txt" upward

printf '# comment\n\nsources/core/kq_low.cpp -> kq_high.h\n' > "$root/scripts/layers-allow.txt"
expect 1 "scripts/layers-allow.txt: no reason given for sources/core/kq_low.cpp->kq_high.h
check-layers: 1 fault(s): a lower folder includes a higher one outside scripts/layers-allow.txt" noreason

printf 'sources/core/kq_low.cpp -> kq_high.h  # the reason\nsources/core/kq_gone.cpp -> kq_high.h  # gone\n' > "$root/scripts/layers-allow.txt"
expect 0 "note: allowed include no longer made: sources/core/kq_gone.cpp->kq_high.h
check-layers: every include follows the layers" allowed

mkdir -p "$root/sources/extra"
printf '#include "kq_low.h"\n' > "$root/sources/extra/kq_x.cpp"
expect 1 "sources/extra/kq_x.cpp:1: folder extra is not in the layer order
note: allowed include no longer made: sources/core/kq_gone.cpp->kq_high.h
check-layers: 1 fault(s): a lower folder includes a higher one outside scripts/layers-allow.txt" unknownfolder

# A folder pattern allows its header for every file of the folder, the host
# part within the driver too, and for no other header.
rm -r "$root/sources/extra"
printf '#include "kq_high.h"\n' > "$root/sources/core/kq_other.cpp"
printf '#include "kq_low.h"\n#include "kq_high.h"\n' > "$root/sources/driver/linux/kq_host.cpp"
printf 'sources/core/* -> kq_high.h  # the core sits on it\nsources/driver/* -> kq_high.h  # so does the host\nsources/storage/* -> kq_high.h  # none of storage\n' > "$root/scripts/layers-allow.txt"
expect 0 "note: allowed include no longer made: sources/storage/*->kq_high.h
check-layers: every include follows the layers" pattern

printf '// above the toolkit\n' > "$root/sources/winbox/kq_top.h"
printf '#include "kq_high.h"\n#include "kq_top.h"\n' > "$root/sources/core/kq_other.cpp"
expect 1 "sources/core/kq_other.cpp:2: core (layer 1) includes kq_top.h of winbox (layer 6)
note: allowed include no longer made: sources/storage/*->kq_high.h
check-layers: 1 fault(s): a lower folder includes a higher one outside scripts/layers-allow.txt" patternotherheader

printf '#include "kq_high.h"\n' > "$root/sources/core/kq_other.cpp"
printf 'sources/core/* -> kq_high.h\nsources/core/kq_*.cpp -> kq_high.h  # any\nsources/driver/* -> kq_high.h  # the host\n' > "$root/scripts/layers-allow.txt"
expect 1 "scripts/layers-allow.txt: no reason given for sources/core/*->kq_high.h
scripts/layers-allow.txt: unreadable line: sources/core/kq_*.cpp -> kq_high.h  # any
check-layers: 2 fault(s): a lower folder includes a higher one outside scripts/layers-allow.txt" patternnoreason

# Levels and actors are one layer: either includes the other, and both
# stay above the renderer.
rm -f "$root/scripts/layers-allow.txt" "$root/sources/core/kq_other.cpp" "$root/sources/core/kq_low.cpp" "$root/sources/driver/linux/kq_host.cpp"
mkdir -p "$root/sources/level" "$root/sources/actors" "$root/sources/render"
printf '#include "kq_actorx.h"\n' > "$root/sources/level/kq_levelx.h"
printf '#include "kq_levelx.h"\n' > "$root/sources/actors/kq_actorx.h"
expect 0 "check-layers: every include follows the layers" onelayer

printf '#include "kq_actorx.h"\n' > "$root/sources/render/kq_renderx.cpp"
expect 1 "sources/render/kq_renderx.cpp:1: render (layer 11) includes kq_actorx.h of level+actors (layer 12)
check-layers: 1 fault(s): a lower folder includes a higher one outside scripts/layers-allow.txt" onelayerabove

# The host header sits beneath the core and includes nothing of it.
rm -f "$root/sources/render/kq_renderx.cpp"
mkdir -p "$root/sources/host"
printf '// the host calls\n' > "$root/sources/host/kq_hostx.h"
printf '#include "kq_hostx.h"\n' > "$root/sources/core/kq_usehost.cpp"
expect 0 "check-layers: every include follows the layers" hostbeneathcore

printf '#include "kq_low.h"\n' > "$root/sources/host/kq_hostx.h"
expect 1 "sources/host/kq_hostx.h:1: host (layer 0) includes kq_low.h of core (layer 1)
check-layers: 1 fault(s): a lower folder includes a higher one outside scripts/layers-allow.txt" hostincludescore

[ "$fails" = 0 ] && echo "check-layers-test: every case passed"
[ "$fails" = 0 ]
