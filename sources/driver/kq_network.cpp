// The socket layer's portable part (lists, address texts, status) and the
// network module: blocking values, and transfers exchanging framed
// messages in turns.
#include "kq_network.h"

#include <bit>
#include <cstring>

#include "kq_consolprint.h"
#include "kq_driver.h"
#include "kq_driverhost.h"
#include "kq_dsp.h"
#include "kq_fifo.h"
#include "kq_mem.h"
#include "kq_memarray.h"
#include "kq_profile.h"
#include "kq_str.h"
#include "kq_stream.h"
#include "kq_sys.h"
#include "kq_xarray.h"
#include "kq_zovline.h"

// Null until kq_network_install() and again after kq_network_uninstall(). The transfer list, the
// debug flag and the byte counters live behind it, so code that can run outside that span tests it
// first.
kq_tglobalnetwork *ptr_tglobalnetwork = nullptr;

namespace {

// Filled by kq_network_setpacking(). While it is all null, level 0 data still travels and the
// packed levels return 0.
kq_tnetworkpacking kq_network_packing = {};

// A table counts as lent only with all four functions present, so a half-filled one is refused
// before writedata() or readdata() allocates anything.
bool packinglent()
{
    return kq_network_packing.getsize != nullptr && kq_network_packing.pack != nullptr &&
           kq_network_packing.unpackbounded != nullptr && kq_network_packing.setseed != nullptr;
}

// The hook takes no transfer, so the seed is not kept per transfer. Each cipher step therefore
// sets its own seed right before it runs; a step between the two could leave another seed in
// force.
void setseed(int seed)
{
    if (kq_network_packing.setseed != nullptr)
        kq_network_packing.setseed(seed);
}

// The port field doubles as the broken mark. Once it holds -1, networkgetstatus() reports 0 and
// reads and writes stop reaching the host.
constexpr int kq_network_brokenport = -1;
constexpr int kq_network_pointersize = static_cast<int>(sizeof(void *));
// Three queue cells per message: type, id, stream.
constexpr int kq_network_messagecells = 3;
constexpr int kq_network_crcsize = 4;
// The rollover test is "greater than", so the figures turn over once 1000 ms have been gathered.
constexpr int kq_network_secondms = 999;

kq_tdriver &D = ptr_tdriver;

// ---- socket layer ----

bool installed()
{
    return D.networkinstalled != 0;
}

// Copies at most kq_network_addresssize - 1 characters and then the closing zero, so a longer text
// is cut. A null text gives an empty one. The passwords of a transfer go through here too and
// share that limit.
void copyaddress(char *out, const char *text)
{
    int n = 0;
    if (text != nullptr)
        while (n < kq_network_addresssize - 1 && text[n] != 0) {
            out[n] = text[n];
            n++;
        }
    out[n] = 0;
}

// Host (field 0) and port (field 1) of an address text.
void splitaddress(const char *text, char *host, int *port)
{
    char field[kq_network_addresssize];
    kq_zov_getfield(field, text != nullptr ? text : "", 0);
    // The host has to leave the field buffer here, because the next call reuses the same buffer
    // for the port text.
    copyaddress(host, field);
    kq_zov_getfield(field, text != nullptr ? text : "", 1);
    *port = kq_str_dectoint(field);
}

// Returns a listed cell whose socket is not set yet. The caller must either store a valid socket
// or delete the cell again, since networkuninstall() closes the socket of whatever is still
// listed.
kq_tnetworkconnection *newconnection(const char *text)
{
    auto *c = static_cast<kq_tnetworkconnection *>(kq_xarray_insertcellfirst(D.networkconnections));
    if (c != nullptr)
        splitaddress(text, c->address, &c->port);
    return c;
}

// One listener serves a port for all its server connections. The search is linear and gives null
// when nobody listens on the port yet.
kq_tnetworklistener *findlistener(int port)
{
    kq_txarray *list = D.networklisteners;
    for (void *cell = kq_xarray_getcellfirst(list, 0); cell != nullptr; cell = kq_xarray_getnextcell(list, cell)) {
        auto *l = static_cast<kq_tnetworklistener *>(cell);
        if (l->port == port)
            return l;
    }
    return nullptr;
}

kq_tnetworklistener *makelistener(int port)
{
    auto *l = static_cast<kq_tnetworklistener *>(kq_xarray_insertcellfirst(D.networklisteners));
    if (l == nullptr)
        return nullptr;
    l->port = port;
    l->socket = kq_driverhost_netlisten(port);
    // A refused port leaves no cell behind, so every listener in the list holds an open socket and
    // findlistener() cannot return a dead one.
    if (l->socket < 0) {
        kq_xarray_deletecurrentcell(D.networklisteners, l);
        return nullptr;
    }
    return l;
}

bool usable(kq_tnetworkconnection *c)
{
    return kq_driver_networkgetstatus(c) != 0;
}

// A host result of -1 marks the connection broken; the count moved otherwise.
int moved(kq_tnetworkconnection *c, int r)
{
    if (r < 0) {
        // The socket is not closed here, only marked. It stays open until networkdisconnect(), and
        // from now on the address text shows -1 as its port. Callers get 0, the same as for
        // "nothing moved yet", and must ask the status to tell the two apart.
        c->port = kq_network_brokenport;
        return 0;
    }
    return r;
}

// ---- module statistics ----

void addcount(int32_t *counter, int n)
{
    *counter = static_cast<int32_t>(static_cast<uint32_t>(*counter) + static_cast<uint32_t>(n));
}

void countread(int n)
{
    if (ptr_tglobalnetwork != nullptr)
        addcount(&ptr_tglobalnetwork->bytesread, n);
}

void countwritten(int n)
{
    if (ptr_tglobalnetwork != nullptr)
        addcount(&ptr_tglobalnetwork->byteswritten, n);
}

// ---- pointer lists ----

kq_txarray *newlist(bool fast)
{
    return fast ? kq_xarray_newfastarray(kq_network_pointersize) : kq_xarray_newarray(kq_network_pointersize);
}

// The list is made on first use, so a null list is a valid empty one. The cell stores the pointer
// itself and not what it points to; when no cell can be had, the pointer is simply not listed.
void append(kq_txarray **list, void *p, bool fast)
{
    if (*list == nullptr)
        *list = newlist(fast);
    void *cell = kq_xarray_insertcellend(*list);
    if (cell != nullptr)
        std::memcpy(cell, &p, sizeof p);
}

void *at(kq_txarray *list, int i)
{
    return kq_xarray_getcellvoid(list, i, 0);
}

int count(kq_txarray *list)
{
    return list != nullptr ? kq_xarray_getnbcell(list) : 0;
}

// Searches from the end, so recently added pointers are found first. An absent pointer and a null
// list both give -1.
int find(kq_txarray *list, const void *p)
{
    for (int i = count(list) - 1; i >= 0; i--)
        if (at(list, i) == p)
            return i;
    return -1;
}

// Frees the list but not the streams or transfers its cells point to. Setting it to null lets
// append() start a new one later.
void freelist(kq_txarray **list)
{
    if (*list != nullptr)
        kq_xarray_free(*list);
    *list = nullptr;
}

// ---- transfer helpers ----

void report(const char *message, int line)
{
    kq_sys_interrupt(message, __FILE__, line);
}

void printreceived(kq_tnetworktransfert *t)
{
    kq_winbox_printint("With networkttransfert type", t->receivedtype);
    kq_winbox_printint("With networkttransfert id", t->receivedid);
}

// The failure of an exchange step: the report, state 2.
void fail(kq_tnetworktransfert *t, const char *message, int line)
{
    report(message, line);
    t->state = kq_network_statefailed;
}

constexpr const char *kq_network_fifofull = "kq_network_transfertmanagestream() error (fifo is full?)!";

// Cipher type of an encryption type, 0 for none.
int ciphertype(int encryption)
{
    // Types 0 and 1 have no cipher. Type 2 uses the public key kind, types 3 and 4 the private key
    // kind; type 4 differs from 3 in queuemessage() and readdata(), where the data is enciphered
    // as well as the header.
    if (encryption == 2)
        return kq_network_packing.publickey;
    if (encryption == 3 || encryption == 4)
        return kq_network_packing.privatekey;
    return 0;
}

// The receiver asks for exactly this many bytes before it knows anything about the message, so the
// sizes must match what queuemessage() writes: tag and three ints for type 0, two checksums more
// for type 1, and the cipher's own checksum on top from type 2.
int headersize(int encryption)
{
    if (encryption >= 2)
        return kq_network_headercryptsize;
    return encryption == 1 ? kq_network_headercrcsize : kq_network_headersize;
}

uint8_t *bytes(kq_tstream *s)
{
    return static_cast<uint8_t *>(kq_stream_getbuffer(s));
}

// The buffer a request moves bytes through. The frame purge trims every
// stream's spare reserve, which would move a buffer under a pending
// request; a stream without reserve is left where it is.
uint8_t *pinned(kq_tstream *s)
{
    // The purge comes before the pointer is taken; the other way round, the address returned could
    // be one the purge has just moved away from.
    kq_stream_purge(s);
    return bytes(s);
}

int crc(const void *data, int n)
{
    // Empty data has checksum 0, the same value queuemessage() writes for a message without data.
    return n > 0 ? kq_dsp_getcrc(0, data, n) : 0;
}

void recycleall(kq_tnetworktransfert *t, kq_txarray *list)
{
    // Releasing a stream adds it to the recycled list and leaves this one untouched, so the
    // indices hold during the loop. The list is emptied only afterwards.
    for (int i = 0; i < count(list); i++)
        kq_network_transfertdeallocstream(t, static_cast<kq_tstream *>(at(list, i)));
    if (list != nullptr)
        kq_xarray_deleteall(list);
}

// Takes out one cell at a time whatever it holds, ints included. Streams among them are not freed
// here; they are reached through the owned list.
void drain(kq_tfifo *fifo)
{
    while (kq_fifo_getnbusedcell(fifo) > 0)
        kq_fifo_popvoid(fifo);
}

bool deliver(kq_tnetworktransfert *t, int type, int id, kq_tstream *s)
{
    // A message goes in whole or not at all. With 7 free cells two messages fit and the third
    // fails on the last cell; a partial push would shift type, id and stream for every later read.
    if (kq_fifo_getnbfreecell(t->received) < kq_network_messagecells) {
        fail(t, kq_network_fifofull, __LINE__);
        return false;
    }
    kq_stream_setpos(s, 0);
    kq_fifo_pushint(t->received, type);
    kq_fifo_pushint(t->received, id);
    // The stream also stays on the incoming list. The next transfertmanagestream() call that
    // starts in the ready phase empties and recycles it, so the reader must be done with it by
    // then and must not release it.
    kq_fifo_pushvoid(t->received, s);
    return true;
}

// Header (and data) of one message enciphered and queued; false when a
// write was refused.
bool queuemessage(kq_tnetworktransfert *t, int type, int id, kq_tstream *message)
{
    kq_tstream *data = nullptr;
    int size = 0;
    if (message != nullptr) {
        // The bytes go into a stream on the outgoing list, which lasts until the batch is written.
        // The sender's own stream returns to the pool at once, so whoever queued it must not use
        // or release it afterwards.
        data = kq_network_transfertinsertstream(t);
        kq_stream_appendstream(data, message);
        kq_network_transfertdeallocstream(t, message);
        // Crunching happens only with type 4, and before enciphering; readdata() undoes the two in
        // reverse. The seed is set between them, directly before the cipher.
        if (t->encryption == 4) {
            kq_network_transfertcrunchstream(t, data);
            setseed(t->writeseed);
            kq_network_transfertcryptstream(t, data);
        }
        // Measured after crunching and enciphering, so it includes the checksum the cipher step
        // appends. This is the number of bytes on the wire, which the receiver will request.
        size = kq_stream_getsize(data);
    }
    kq_tstream *header = kq_network_transfertinsertstream(t);
    kq_stream_writechunck(header, "HEAD");
    kq_stream_writeint(header, type);
    kq_stream_writeint(header, id);
    kq_stream_writeint(header, size);
    if (t->encryption >= 1) {
        // Taken over the data as it travels, after any crunching and enciphering, so the receiver
        // can check it before it deciphers.
        kq_stream_writeint(header, size > 0 ? crc(bytes(data), size) : 0);
        // The checksum is computed before it is appended, so it covers tag, type, id, size and
        // data checksum but not itself. readheader() leaves out the last four bytes for the same
        // reason.
        kq_stream_writeint(header, crc(bytes(header), kq_stream_getsize(header)));
    }
    setseed(t->writeseed);
    kq_network_transfertcryptstream(t, header);
    // The new seed takes effect after this header has been enciphered with the old one. The
    // receiver can read the seed message only with the seed it still has, and switches at the same
    // point.
    if (type == kq_network_typeseed)
        t->writeseed = id;
    // Header and data are separate requests, and the header must come first because it tells the
    // receiver how much data to ask for.
    if (kq_network_transfertwrite(t, pinned(header), kq_stream_getsize(header)) == 0)
        return false;
    if (size > 0 && kq_network_transfertwrite(t, pinned(data), size) == 0)
        return false;
    return true;
}

// Phase 0, turn 1: every queued message, then the end of turn.
bool sendbatch(kq_tnetworktransfert *t)
{
    // The global is used without a test here; transfertmanagestream(), which calls this, has
    // already returned if it is null.
    addcount(&ptr_tglobalnetwork->turns, 1);
    // All requests of the batch are queued before any of them runs. Three messages with data make
    // six requests, and the end of turn makes a seventh, so the request queue needs room for them
    // together.
    while (kq_fifo_getnbusedcell(t->sendqueue) >= kq_network_messagecells) {
        int type = kq_fifo_popint(t->sendqueue);
        int id = kq_fifo_popint(t->sendqueue);
        auto *s = static_cast<kq_tstream *>(kq_fifo_popvoid(t->sendqueue));
        if (!queuemessage(t, type, id, s))
            return false;
        t->phase = kq_network_phasewritten;
    }
    // Goes out even when nothing was queued. Without it the peer would keep waiting for headers
    // and never get its turn to send.
    if (!queuemessage(t, kq_network_typeendofturn, 0, nullptr))
        return false;
    t->phase = kq_network_phasewritten;
    t->turn = 0;
    return true;
}

kq_tstream *lastincoming(kq_tnetworktransfert *t)
{
    return static_cast<kq_tstream *>(at(t->incoming, count(t->incoming) - 1));
}

// Phase 1: the header arrived. False ends the call.
bool readheader(kq_tnetworktransfert *t)
{
    // The stream requestheader() appended last. The same stream is used for the header now and for
    // the data afterwards.
    kq_tstream *s = lastincoming(t);
    setseed(t->readseed);
    // On failure transfertdecryptstream() has already reported and set the failed state, so only
    // the return is left. On success the cipher's checksum is gone from the end of the stream.
    if (kq_network_transfertdecryptstream(t, s) == 0)
        return false;
    kq_stream_setpos(s, 0);
    if (kq_stream_getsize(s) < kq_network_headersize || std::memcmp(bytes(s), "HEAD", kq_stream_tagsize) != 0) {
        fail(t, "kq_network_transfertmanagestream() error: invalid header!", __LINE__);
        return false;
    }
    kq_stream_setpos(s, kq_stream_tagsize);
    t->receivedtype = kq_stream_readint(s);
    t->receivedid = kq_stream_readint(s);
    t->receivedsize = kq_stream_readint(s);
    // The cast makes one comparison catch both ends: a size of -1 becomes 4294967295 and is
    // refused along with sizes above the limit, before setsize() could act on it.
    if (static_cast<uint32_t>(t->receivedsize) > kq_network_maxdatasize) {
        printreceived(t);
        fail(t, "kq_network_transfertmanagestream() error: invalid data size!", __LINE__);
        return false;
    }
    t->receivedcrc = 0;
    if (t->encryption >= 1) {
        // Read in the order written, data checksum first and then the header's own. The data
        // checksum is kept in the transfer because the data arrives in a later phase, possibly in
        // a later call.
        t->receivedcrc = kq_stream_readint(s);
        int headercrc = kq_stream_readint(s);
        if (headercrc != crc(bytes(s), kq_network_headercrcsize - kq_network_crcsize)) {
            printreceived(t);
            fail(t, "kq_network_transfertmanagestream() error: invalid header!", __LINE__);
            return false;
        }
    }
    if (t->receivedsize > 0) {
        // The header has been read out by now, so its stream is emptied and sized for the data.
        // The size must be final before the buffer address goes into the request.
        kq_stream_deleteall(s);
        kq_stream_setsize(s, t->receivedsize);
        if (kq_network_transfertread(t, pinned(s), t->receivedsize) == 0) {
            fail(t, kq_network_fifofull, __LINE__);
            return false;
        }
        t->phase = kq_network_phasedata;
        return true;
    }
    // No data follows. End of turn and seed messages are sent without data, so they are recognised
    // only on this path and are not delivered to the reader.
    t->phase = kq_network_phaseready;
    if (t->receivedtype == kq_network_typeendofturn) {
        // The peer is silent from here on. The loop in transfertmanagestream() goes straight on to
        // sendbatch() in the same call, so answers to the messages just received leave one turn
        // later unless they were queued already.
        t->turn = 1;
        return true;
    }
    if (t->receivedtype == kq_network_typeseed) {
        // Applies from the next header on, mirroring the sender, which changed its write seed
        // after enciphering this message.
        t->readseed = t->receivedid;
        return true;
    }
    return deliver(t, t->receivedtype, t->receivedid, s);
}

// Phase 2: the data arrived. False ends the call.
bool readdata(kq_tnetworktransfert *t)
{
    kq_tstream *s = lastincoming(t);
    constexpr const char *invalid = "kq_network_transfertmanagestream() error: invalid data!";
    // Checked on the bytes as received, before deciphering, because the sender computed the
    // checksum after enciphering.
    if (t->encryption >= 1 && crc(bytes(s), kq_stream_getsize(s)) != t->receivedcrc) {
        printreceived(t);
        fail(t, invalid, __LINE__);
        return false;
    }
    // The sender's steps in reverse: decipher and drop the inner checksum first, then decrunch.
    // Here a nonzero result of the decrunch step means failure, while zero means failure for the
    // decipher step.
    if (t->encryption == 4) {
        setseed(t->readseed);
        if (kq_network_transfertdecryptstream(t, s) == 0)
            return false;
        if (kq_network_transfertdecrunchstream(t, s) != 0) {
            printreceived(t);
            fail(t, invalid, __LINE__);
            return false;
        }
    }
    t->phase = kq_network_phaseready;
    return deliver(t, t->receivedtype, t->receivedid, s);
}

// Phase 0, turn 0: a header read.
bool requestheader(kq_tnetworktransfert *t)
{
    kq_tstream *s = kq_network_transfertallocstream(t);
    // Listed as incoming before the read is queued, so that lastincoming() finds it when the bytes
    // arrive and recycleall() can take it back after a failure.
    append(&t->incoming, s, true);
    int n = headersize(t->encryption);
    kq_stream_setsize(s, n);
    if (kq_network_transfertread(t, pinned(s), n) == 0) {
        fail(t, kq_network_fifofull, __LINE__);
        return false;
    }
    t->phase = kq_network_phaseheader;
    return true;
}

void textcount(char *text, const char *label, int value)
{
    kq_str_append(text, label);
    kq_str_appenddec(text, value);
}

// Frame time towards the one-second figures, and the profiler's text.
void rollover()
{
    kq_tglobalnetwork *g = ptr_tglobalnetwork;
    addcount(&g->milliseconds, kq_sys_gettimer());
    // The sums of the past second move to the "last" fields, which the profiler text shows, so the
    // display holds steady while new sums build up. The time restarts at 0 and drops any excess:
    // 1016 ms does not carry 16 over.
    if (g->milliseconds > kq_network_secondms) {
        g->turnslast = g->turns;
        g->readblockslast = g->readblocks;
        g->writeblockslast = g->writeblocks;
        g->bytesreadlast = g->bytesread;
        g->byteswrittenlast = g->byteswritten;
        g->turns = g->readblocks = g->writeblocks = g->bytesread = g->byteswritten = 0;
        g->milliseconds = 0;
    }
    if (kq_sys_getdebugmode() != 0) {
        char text[kq_network_textsize] = "";
        textcount(text, "Sync: ", g->turnslast);
        textcount(text, " RBlock: ", g->readblockslast);
        textcount(text, " WBlock: ", g->writeblockslast);
        textcount(text, " RByte: ", g->bytesreadlast);
        textcount(text, " WByte: ", g->byteswrittenlast);
        kq_profile_setelementstring(kq_profile_elementnetwork, text);
    }
}

// Compares the pointer with the list and never looks behind it, so a transfer that has already
// been deleted is turned away without its memory being read.
bool registered(kq_tnetworktransfert *t)
{
    return ptr_tglobalnetwork != nullptr && t != nullptr && find(ptr_tglobalnetwork->transfers, t) >= 0;
}

// Bytes of value in little-endian order.
template <typename T> int writelittle(kq_tnetworkconnection *c, T value)
{
    // The bytes are sent as they lie in memory, which is little-endian order only on such a
    // machine. Elsewhere the build stops here instead of producing a different wire format.
    static_assert(std::endian::native == std::endian::little);
    return kq_network_write(c, &value, static_cast<int>(sizeof value));
}

// A value of n bytes, 0 when nothing (or not all) arrived.
template <typename T> int readlittle(kq_tnetworkconnection *c, T *value)
{
    T v{};
    int n = kq_network_read(c, &v, static_cast<int>(sizeof v));
    // A value cut short by a broken connection becomes 0 instead of a mix of received and zero
    // bytes. The count returned is still the number of bytes that came.
    if (n != static_cast<int>(sizeof v))
        v = T{};
    if (value != nullptr)
        *value = v;
    return n;
}

// Reads the narrow type and lets the conversion to int extend it: the byte 0xFF gives -1 as int8_t
// and 255 as uint8_t.
template <typename T> int readwidened(kq_tnetworkconnection *c, int *value)
{
    T v{};
    int n = readlittle(c, &v);
    if (value != nullptr)
        *value = v;
    return n;
}

} // namespace

// ---- socket layer ----

int kq_driver_networkinstall()
{
    if (installed())
        return 0;
    D.networklisteners = kq_xarray_newfreelist(static_cast<int>(sizeof(kq_tnetworklistener)));
    D.networkconnections = kq_xarray_newfreelist(static_cast<int>(sizeof(kq_tnetworkconnection)));
    D.networkinstalled = 1;
    return 0;
}

int kq_driver_networkuninstall()
{
    if (!installed())
        return 0;
    // Each disconnect deletes the first cell, which is what makes the loop advance and end.
    while (void *c = kq_xarray_getcellfirst(D.networkconnections, 0))
        kq_driver_networkdisconnect(static_cast<kq_tnetworkconnection *>(c));
    while (void *cell = kq_xarray_getcellfirst(D.networklisteners, 0)) {
        // The socket number lives in the cell, so it is closed before the cell is deleted.
        kq_driverhost_netclose(static_cast<kq_tnetworklistener *>(cell)->socket);
        kq_xarray_deletecurrentcell(D.networklisteners, cell);
    }
    kq_xarray_free(D.networkconnections);
    kq_xarray_free(D.networklisteners);
    D.networkconnections = nullptr;
    D.networklisteners = nullptr;
    // Cleared last. networkdisconnect() does nothing once this is 0, so clearing it earlier would
    // leave the first connection in place and the loop above would not end.
    D.networkinstalled = 0;
    return 0;
}

int kq_driver_networkisenabled()
{
    return installed() ? 1 : 0;
}

int kq_driver_networkgetstatus(kq_tnetworkconnection *connection)
{
    // Tells only whether the connection has been marked, without asking the host. A lost peer
    // shows up after the next send or receive that fails.
    return installed() && connection != nullptr && connection->port != kq_network_brokenport ? 1 : 0;
}

kq_tnetworkconnection *kq_driver_networkclientconnect(const char *address)
{
    if (!installed())
        return nullptr;
    kq_tnetworkconnection *c = newconnection(address);
    if (c == nullptr)
        return nullptr;
    c->socket = kq_driverhost_netconnect(c->address, c->port);
    if (c->socket < 0) {
        kq_xarray_deletecurrentcell(D.networkconnections, c);
        return nullptr;
    }
    return c;
}

kq_tnetworkconnection *kq_driver_networkserverconnect(const char *address)
{
    if (!installed())
        return nullptr;
    kq_tnetworkconnection *c = newconnection(address);
    if (c == nullptr)
        return nullptr;
    // The first call for a port opens the listener and later calls reuse it. When the accept below
    // gives no socket, the connection cell goes but the listener stays, so the caller can try
    // again with the same address.
    kq_tnetworklistener *l = findlistener(c->port);
    if (l == nullptr)
        l = makelistener(c->port);
    char peer[kq_network_addresssize] = "";
    c->socket = l != nullptr ? kq_driverhost_netaccept(l->socket, peer, kq_network_addresssize) : -1;
    if (c->socket < 0) {
        kq_xarray_deletecurrentcell(D.networkconnections, c);
        return nullptr;
    }
    // The address given by the caller is replaced by the peer's, while the port remains the one
    // listened on.
    copyaddress(c->address, peer);
    return c;
}

int kq_driver_networkwrite(kq_tnetworkconnection *connection, const void *data, int n)
{
    if (!usable(connection) || data == nullptr || n <= 0)
        return 0;
    return moved(connection, kq_driverhost_netsend(connection->socket, data, n));
}

int kq_driver_networkread(kq_tnetworkconnection *connection, void *buffer, int n)
{
    if (!usable(connection) || buffer == nullptr || n <= 0)
        return 0;
    return moved(connection, kq_driverhost_netreceive(connection->socket, buffer, n));
}

int kq_driver_networkdisconnect(kq_tnetworkconnection *connection)
{
    if (!installed() || connection == nullptr)
        return 0;
    // The pointer is dead after this call. A transfer still using it must be given another handle,
    // or null, through kq_network_transfertsethandle().
    kq_driverhost_netclose(connection->socket);
    kq_xarray_deletecurrentcell(D.networkconnections, connection);
    return 0;
}

int kq_driver_networkgetaddress(kq_tnetworkconnection *connection, char *buffer)
{
    if (buffer == nullptr)
        return 0;
    // Emptied before the checks, so a failing call leaves a valid empty text. The result has the
    // form "host,80", and since no size is passed, the buffer must have room for the address, the
    // comma and the port digits.
    buffer[0] = 0;
    if (!installed() || connection == nullptr)
        return 0;
    kq_str_copy(buffer, connection->address);
    kq_str_append(buffer, ",");
    kq_str_appenddec(buffer, connection->port);
    return 0;
}

int kq_driver_networkgetaddressbyname(const char *name, char *buffer)
{
    if (buffer == nullptr)
        return 0;
    buffer[0] = 0;
    if (!installed() || name == nullptr)
        return 0;
    // The resolver may fill up to kq_network_addresssize bytes, so the caller's buffer must be at
    // least that large.
    kq_driverhost_netresolve(name, buffer, kq_network_addresssize);
    return 0;
}

// ---- module ----

int kq_network_install()
{
    if (ptr_tglobalnetwork != nullptr)
        return 0;
    // Cleared memory is the starting state: counters at zero, debug flag off, no transfer list.
    ptr_tglobalnetwork = static_cast<kq_tglobalnetwork *>(kq_mem_clearalloc(static_cast<int>(sizeof(kq_tglobalnetwork))));
    kq_driver_networkinstall();
    return 0;
}

int kq_network_uninstall()
{
    if (ptr_tglobalnetwork == nullptr)
        return 0;
    // Transfers are not freed along with the module. They have to be deleted before this call,
    // because kq_network_deletetransfert() does nothing once the global pointer is null.
    kq_driver_networkuninstall();
    kq_mem_dealloc(ptr_tglobalnetwork);
    ptr_tglobalnetwork = nullptr;
    return 0;
}

int kq_network_getdebugmode()
{
    return ptr_tglobalnetwork != nullptr ? ptr_tglobalnetwork->flags & kq_network_flagdebug : 0;
}

int kq_network_setdebugmode(int on)
{
    if (ptr_tglobalnetwork == nullptr)
        return 0;
    if (on != 0)
        ptr_tglobalnetwork->flags |= kq_network_flagdebug;
    else
        ptr_tglobalnetwork->flags &= ~kq_network_flagdebug;
    return 0;
}

int kq_network_isenabled()
{
    return kq_driver_networkisenabled();
}

int kq_network_getstatus(kq_tnetworkconnection *connection)
{
    return kq_driver_networkgetstatus(connection);
}

kq_tnetworkconnection *kq_network_clientconnect(const char *address)
{
    return kq_driver_networkclientconnect(address);
}

kq_tnetworkconnection *kq_network_serverconnect(const char *address)
{
    return kq_driver_networkserverconnect(address);
}

int kq_network_disconnect(kq_tnetworkconnection *connection)
{
    return kq_driver_networkdisconnect(connection);
}

int kq_network_getaddress(kq_tnetworkconnection *connection, char *buffer)
{
    return kq_driver_networkgetaddress(connection, buffer);
}

int kq_network_getaddressbyname(const char *name, char *buffer)
{
    return kq_driver_networkgetaddressbyname(name, buffer);
}

// ---- blocking operations ----

int kq_network_write(kq_tnetworkconnection *connection, const void *data, int n)
{
    if (data == nullptr || n <= 0)
        return 0;
    const auto *p = static_cast<const uint8_t *>(data);
    int done = 0;
    // Runs until everything is sent or the connection breaks, with no time limit. Sending 10 bytes
    // may go as 6, then 0 with a sleep, then 4. A result below n therefore means a broken or null
    // connection.
    while (done < n && kq_driver_networkgetstatus(connection) != 0) {
        int k = kq_driver_networkwrite(connection, p + done, n - done);
        if (k == 0)
            kq_driver_sleep(1);
        done += k;
    }
    countwritten(done);
    return done;
}

int kq_network_read(kq_tnetworkconnection *connection, void *buffer, int n)
{
    if (buffer == nullptr || n <= 0)
        return 0;
    auto *p = static_cast<uint8_t *>(buffer);
    int done = 0;
    // Waits in the same way as the write, so asking for more bytes than the peer will send blocks
    // until the connection breaks.
    while (done < n && kq_driver_networkgetstatus(connection) != 0) {
        int k = kq_driver_networkread(connection, p + done, n - done);
        if (k == 0)
            kq_driver_sleep(1);
        done += k;
    }
    countread(done);
    return done;
}

int kq_network_writeint(kq_tnetworkconnection *connection, int value)
{
    return writelittle(connection, static_cast<int32_t>(value));
}

int kq_network_writelong(kq_tnetworkconnection *connection, long value)
{
    // Cut to 32 bits, so the message has the same length whatever the width of long. readlong()
    // extends the sign again: -1 survives, while a value outside 32 bits does not.
    return writelittle(connection, static_cast<uint32_t>(static_cast<unsigned long>(value)));
}

int kq_network_writevoid(kq_tnetworkconnection *connection, void *value)
{
    // Only the low 32 bits travel, and readvoid() fills the upper part with zeros. A value comes
    // back unchanged only if it fits in 32 bits.
    return writelittle(connection, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(value)));
}

int kq_network_writefloat(kq_tnetworkconnection *connection, float value)
{
    return writelittle(connection, std::bit_cast<uint32_t>(value));
}

int kq_network_writeint16(kq_tnetworkconnection *connection, int value)
{
    // The low 16 bits are sent: 70000 arrives as 4464. The sign is up to the reader, and 40000
    // comes back as 40000 through readuint16() but as -25536 through readint16().
    return writelittle(connection, static_cast<uint16_t>(value));
}

int kq_network_writeint8(kq_tnetworkconnection *connection, int value)
{
    return writelittle(connection, static_cast<uint8_t>(value));
}

int kq_network_readint(kq_tnetworkconnection *connection, int *value)
{
    return readwidened<int32_t>(connection, value);
}

int kq_network_readlong(kq_tnetworkconnection *connection, long *value)
{
    int32_t v = 0;
    int n = readlittle(connection, &v);
    if (value != nullptr)
        *value = v;
    return n;
}

int kq_network_readvoid(kq_tnetworkconnection *connection, void **value)
{
    uint32_t v = 0;
    int n = readlittle(connection, &v);
    if (value != nullptr)
        *value = reinterpret_cast<void *>(static_cast<uintptr_t>(v));
    return n;
}

int kq_network_readfloat(kq_tnetworkconnection *connection, float *value)
{
    uint32_t v = 0;
    int n = readlittle(connection, &v);
    if (value != nullptr)
        *value = std::bit_cast<float>(v);
    return n;
}

int kq_network_readint16(kq_tnetworkconnection *connection, int *value)
{
    return readwidened<int16_t>(connection, value);
}

int kq_network_readuint16(kq_tnetworkconnection *connection, int *value)
{
    return readwidened<uint16_t>(connection, value);
}

int kq_network_readint8(kq_tnetworkconnection *connection, int *value)
{
    return readwidened<int8_t>(connection, value);
}

int kq_network_readuint8(kq_tnetworkconnection *connection, int *value)
{
    return readwidened<uint8_t>(connection, value);
}

int kq_network_writestring(kq_tnetworkconnection *connection, const char *text)
{
    if (text == nullptr)
        text = "";
    // The length counts the closing zero, so "abc" is sent as the number 4 and four bytes, and the
    // result is 8. An empty or null text still sends one byte, which is why readstring() refuses
    // lengths below 1.
    int n = kq_str_getsize(text) + 1;
    if (kq_network_writeint(connection, n) != kq_stream_intsize)
        return 0;
    int sent = kq_network_write(connection, text, n);
    return sent > 0 ? kq_stream_intsize + sent : 0;
}

int kq_network_readstring(kq_tnetworkconnection *connection, char *buffer)
{
    if (buffer == nullptr)
        return 0;
    buffer[0] = 0;
    int n = 0;
    if (kq_network_readint(connection, &n) != kq_stream_intsize)
        return 0;
    // A length a peer could not have sent: nothing more is read from it.
    if (n < 1 || static_cast<uint32_t>(n) > kq_network_maxdatasize) {
        if (connection != nullptr)
            connection->port = kq_network_brokenport;
        return 0;
    }
    // The buffer has no size parameter and must hold kq_network_textsize bytes. At most one less
    // than that is kept, leaving room for the closing zero.
    int keep = n < kq_network_textsize ? n : kq_network_textsize - 1;
    int total = kq_network_read(connection, buffer, keep);
    // The rest of a longer text is read and dropped.
    char sink[kq_network_textsize];
    bool whole = total == keep;
    // Reading the surplus keeps the connection in step, as the next value starts right behind it.
    // A short chunk means the connection broke, and the loop stops instead of asking again.
    while (whole && total < n) {
        int chunk = n - total < kq_network_textsize ? n - total : kq_network_textsize;
        int got = kq_network_read(connection, sink, chunk);
        total += got;
        whole = got == chunk;
    }
    // The zero goes behind what was really received: with 4 bytes expected and 2 arrived it lands
    // at index 2. For an overlong text, total exceeds keep and the cut is at keep.
    buffer[total < keep ? total : keep] = 0;
    // Counts dropped bytes too, so for a cut text the result is larger than what the buffer holds.
    return total > 0 ? kq_stream_intsize + total : 0;
}

int kq_network_writedata(kq_tnetworkconnection *connection, int size, const void *data, int level)
{
    if (data == nullptr || size <= 0)
        return 0;
    if (level == 0)
        return kq_network_write(connection, data, size);
    // The packer writes nothing for a level it does not know.
    if (!packinglent() || level < 0 || level > kq_network_packing.maxlevel)
        return 0;
    auto *packed = static_cast<uint8_t *>(kq_mem_alloc(static_cast<unsigned>(kq_network_packing.getsize(size))));
    // Goes in as the unpacked size and comes back as the packed one, which is what gets sent and
    // returned. Neither size is written to the connection; the reader has to learn both some other
    // way.
    int n = size;
    kq_network_packing.pack(static_cast<uint8_t *>(const_cast<void *>(data)), nullptr, packed, 0, &n, level);
    int sent = kq_network_write(connection, packed, n);
    kq_mem_dealloc(packed);
    return sent;
}

int kq_network_readdata(kq_tnetworkconnection *connection, int packedsize, int unpackedsize, void *buffer,
                        int level)
{
    if (buffer == nullptr || packedsize <= 0)
        return 0;
    // Level 0 is raw, so packedsize is also the number of bytes stored in the buffer and
    // unpackedsize is not used.
    if (level == 0)
        return kq_network_read(connection, buffer, packedsize) == packedsize ? packedsize : 0;
    if (unpackedsize < 0 || !packinglent())
        return 0;
    auto *packed = static_cast<uint8_t *>(kq_mem_alloc(static_cast<unsigned>(packedsize)));
    int r = 0;
    if (kq_network_read(connection, packed, packedsize) == packedsize) {
        // The unpacker gets the addresses of these copies, so packed keeps the start of the block
        // for the dealloc below. It is told the end of the source and the room in the buffer, and
        // 0 is its success result.
        uint8_t *src = packed;
        auto *dst = static_cast<uint8_t *>(buffer);
        if (kq_network_packing.unpackbounded(&src, packed + packedsize, &dst, unpackedsize, level, 0) == 0)
            r = packedsize;
    }
    kq_mem_dealloc(packed);
    return r;
}

int kq_network_asyncwrite(kq_tnetworkconnection *connection, void **position, int *remaining)
{
    // Nothing left to do counts as finished, so the result is 1.
    if (position == nullptr || remaining == nullptr || *remaining <= 0)
        return 1;
    // A single attempt without waiting. Position and remaining advance by what was taken, ready
    // for the next call. A broken connection also gives 0, so the caller must check the status or
    // it would retry forever.
    int n = kq_driver_networkwrite(connection, *position, *remaining);
    *position = static_cast<uint8_t *>(*position) + n;
    *remaining -= n;
    countwritten(n);
    return *remaining == 0 ? 1 : 0;
}

int kq_network_asyncread(kq_tnetworkconnection *connection, void **position, int *remaining)
{
    if (position == nullptr || remaining == nullptr || *remaining <= 0)
        return 1;
    int n = kq_driver_networkread(connection, *position, *remaining);
    *position = static_cast<uint8_t *>(*position) + n;
    *remaining -= n;
    countread(n);
    return *remaining == 0 ? 1 : 0;
}

// ---- transfers ----

kq_tnetworktransfert *kq_network_inserttransfert(int capacity)
{
    if (ptr_tglobalnetwork == nullptr)
        return nullptr;
    if (capacity < 1)
        capacity = 1;
    auto *t = static_cast<kq_tnetworktransfert *>(kq_mem_clearalloc(static_cast<int>(sizeof(kq_tnetworktransfert))));
    if (t == nullptr)
        return nullptr;
    t->requestpool = kq_memarray_new(static_cast<int>(sizeof(kq_tnetworkrequest)), capacity);
    t->requests = kq_fifo_new(capacity);
    t->received = kq_fifo_new(capacity);
    t->sendqueue = kq_fifo_new(capacity);
    t->incoming = newlist(true);
    t->outgoing = newlist(true);
    // A capacity the heap cannot give makes no transfer at all: every
    // later call would reach through the missing pools.
    if (t->requestpool == nullptr || t->requests == nullptr || t->received == nullptr || t->sendqueue == nullptr ||
        t->incoming == nullptr || t->outgoing == nullptr) {
        kq_memarray_free(t->requestpool);
        kq_fifo_free(t->requests);
        kq_fifo_free(t->received);
        kq_fifo_free(t->sendqueue);
        freelist(&t->incoming);
        freelist(&t->outgoing);
        kq_mem_dealloc(t);
        return nullptr;
    }
    append(&ptr_tglobalnetwork->transfers, t, false);
    return t;
}

int kq_network_deletetransfert(kq_tnetworktransfert *transfert)
{
    if (!registered(transfert))
        return 0;
    // Comes first because it needs the pools and lists still alive: it frees the streams, empties
    // the queues and returns the requests. After it, only the empty containers are left to free.
    kq_network_transfertsethandle(transfert, nullptr);
    kq_memarray_free(transfert->requestpool);
    kq_fifo_free(transfert->requests);
    freelist(&transfert->recycled);
    freelist(&transfert->owned);
    freelist(&transfert->incoming);
    freelist(&transfert->outgoing);
    kq_fifo_free(transfert->received);
    kq_fifo_free(transfert->sendqueue);
    // A reference, so that freelist() below clears the global's own field. The list disappears
    // with the last transfer and append() makes a new one for the next.
    kq_txarray *&list = ptr_tglobalnetwork->transfers;
    kq_xarray_deletecell(list, find(list, transfert));
    kq_mem_dealloc(transfert);
    if (count(list) == 0)
        freelist(&list);
    return 1;
}

int kq_network_getnbtransfert()
{
    return ptr_tglobalnetwork != nullptr ? count(ptr_tglobalnetwork->transfers) : 0;
}

int kq_network_gettransfertindex(kq_tnetworktransfert *transfert)
{
    return ptr_tglobalnetwork != nullptr && transfert != nullptr ? find(ptr_tglobalnetwork->transfers, transfert) : -1;
}

kq_tnetworktransfert *kq_network_getindexedtransfert(int index)
{
    if (ptr_tglobalnetwork == nullptr || index < 0 || index >= count(ptr_tglobalnetwork->transfers))
        return nullptr;
    return static_cast<kq_tnetworktransfert *>(at(ptr_tglobalnetwork->transfers, index));
}

int kq_network_transfertsethandle(kq_tnetworktransfert *transfert, kq_tnetworkconnection *connection)
{
    if (transfert == nullptr)
        return 0;
    kq_tnetworktransfert *t = transfert;
    t->connection = connection;
    t->state = connection != nullptr ? kq_network_stateidle : kq_network_statefailed;
    // Releasing a stream looks it up in the owned list, so this has to happen before the owned
    // streams are freed below.
    recycleall(t, t->incoming);
    recycleall(t, t->outgoing);
    // Frees every stream of the transfer, including those in the pool or still held by the user.
    // The recycled list then holds dead pointers and is merely emptied; freeing through it would
    // free the same streams twice.
    for (int i = count(t->owned) - 1; i >= 0; i--)
        kq_stream_free(static_cast<kq_tstream *>(at(t->owned, i)));
    if (t->owned != nullptr)
        kq_xarray_deleteall(t->owned);
    if (t->recycled != nullptr)
        kq_xarray_deleteall(t->recycled);
    drain(t->received);
    drain(t->sendqueue);
    // The current request has left the queue, so it goes back to the pool on its own, followed by
    // those still queued. Their positions pointed into the buffers just freed.
    if (t->request != nullptr)
        kq_memarray_dealloc(t->requestpool, t->request);
    t->request = nullptr;
    while (kq_fifo_getnbusedcell(t->requests) > 0)
        kq_memarray_dealloc(t->requestpool, kq_fifo_popvoid(t->requests));
    return 1;
}

kq_tnetworkconnection *kq_network_transfertgethandle(kq_tnetworktransfert *transfert)
{
    return transfert != nullptr ? transfert->connection : nullptr;
}

int kq_network_transfertgetstate(kq_tnetworktransfert *transfert)
{
    return transfert != nullptr ? transfert->state : kq_network_statefailed;
}

int kq_network_transfertsetuserpointer(kq_tnetworktransfert *transfert, void *pointer)
{
    if (transfert != nullptr)
        transfert->userpointer = pointer;
    return 0;
}

void *kq_network_transfertgetuserpointer(kq_tnetworktransfert *transfert)
{
    return transfert != nullptr ? transfert->userpointer : nullptr;
}

int kq_network_transfertsetstreamsyncmode(kq_tnetworktransfert *transfert, int mode)
{
    if (transfert == nullptr)
        return 0;
    // 1 means this end sends first, 0 that it listens first. The two ends must start with opposite
    // values: with 0 on both, each would wait for a header from the other.
    transfert->turn = mode & 1;
    return transfert->turn;
}

int kq_network_transfertsetcrunch(kq_tnetworktransfert *transfert, int level)
{
    // Takes effect only with encryption type 4. Both ends must agree on zero or nonzero, because
    // the receiver decrunches according to its own setting and nothing in the message tells it.
    if (transfert != nullptr)
        transfert->crunch = level;
    return 0;
}

int kq_network_transfertsetencryption(kq_tnetworktransfert *transfert, int type, const char *readpassword,
                                      const char *writepassword)
{
    if (transfert == nullptr)
        return 0;
    // An unknown kind would frame headers for a cipher that is never applied.
    if (type < 0 || type >= kq_network_nbencryption)
        return -1;
    // Each end's write password has to match the other's read password, and the same holds for the
    // two seeds.
    transfert->encryption = type;
    copyaddress(transfert->readpassword, readpassword);
    copyaddress(transfert->writepassword, writepassword);
    return 0;
}

int kq_network_transfertgetreadcryptseed(kq_tnetworktransfert *transfert)
{
    return transfert != nullptr ? transfert->readseed : 0;
}

int kq_network_transfertsetreadcryptseed(kq_tnetworktransfert *transfert, int seed)
{
    if (transfert != nullptr)
        transfert->readseed = seed;
    return 0;
}

int kq_network_transfertgetwritecryptseed(kq_tnetworktransfert *transfert)
{
    return transfert != nullptr ? transfert->writeseed : 0;
}

int kq_network_transfertsetwritecryptseed(kq_tnetworktransfert *transfert, int seed)
{
    if (transfert != nullptr)
        transfert->writeseed = seed;
    return 0;
}

kq_tstream *kq_network_transfertallocstream(kq_tnetworktransfert *transfert)
{
    if (transfert == nullptr)
        return nullptr;
    int n = count(transfert->recycled);
    // Takes the last recycled stream. The owned list names every stream of the transfer whether in
    // use or not, and recycled names those of them that are free, so a reused stream needs no new
    // entry in owned.
    if (n > 0) {
        auto *s = static_cast<kq_tstream *>(at(transfert->recycled, n - 1));
        kq_xarray_deletecell(transfert->recycled, n - 1);
        return s;
    }
    kq_tstream *s = kq_stream_new();
    append(&transfert->owned, s, false);
    return s;
}

int kq_network_transfertdeallocstream(kq_tnetworktransfert *transfert, kq_tstream *stream)
{
    if (transfert == nullptr || stream == nullptr)
        return 0;
    // A second release would list the stream twice, and two later allocations would then share it.
    if (find(transfert->recycled, stream) >= 0) {
        report("kq_network_transfertdeallocstream() error: Stream was not allocated using "
               "kq_network_transfertallocstream()!",
               __LINE__);
        return 0;
    }
    if (find(transfert->owned, stream) < 0) {
        report("kq_network_transfertdeallocstream() error: Stream does not belong to the kq_tnetworktransfert!",
               __LINE__);
        return 0;
    }
    // Emptied on release, so a stream taken from the pool starts without old contents.
    kq_stream_deleteall(stream);
    append(&transfert->recycled, stream, false);
    return 1;
}

kq_tstream *kq_network_transfertinsertstream(kq_tnetworktransfert *transfert)
{
    kq_tstream *s = kq_network_transfertallocstream(transfert);
    // Being on the outgoing list keeps the stream away from the pool until the whole batch is
    // written, when transfertmanagestream() recycles the list.
    if (s != nullptr)
        append(&transfert->outgoing, s, true);
    return s;
}

int kq_network_transfertwritestream(kq_tnetworktransfert *transfert, int type, int id, kq_tstream *stream)
{
    if (transfert == nullptr || transfert->state == kq_network_statefailed)
        return 0;
    // These searches run only in debug mode. Otherwise a foreign stream is accepted here, and the
    // complaint comes from transfertdeallocstream() when the message is sent.
    if (kq_network_getdebugmode() != 0 && stream != nullptr) {
        if (find(transfert->recycled, stream) >= 0) {
            report("kq_network_transfertwritestream() error: Stream was not allocated using "
                   "kq_network_transfertallocstream()!",
                   __LINE__);
            return 0;
        }
        if (find(transfert->owned, stream) < 0) {
            report("kq_network_transfertwritestream() error: Stream does not belong to the kq_tnetworktransfert!",
                   __LINE__);
            return 0;
        }
    }
    // Three free cells are needed for type, id and stream. On a 0 result the stream still belongs
    // to the caller, who can try again after the next turn.
    if (kq_fifo_getnbfreecell(transfert->sendqueue) <= 2)
        return 0;
    kq_fifo_pushint(transfert->sendqueue, type);
    kq_fifo_pushint(transfert->sendqueue, id);
    kq_fifo_pushvoid(transfert->sendqueue, stream);
    return 1;
}

kq_tstream *kq_network_transfertreadstream(kq_tnetworktransfert *transfert, int *type, int *id)
{
    int t = 0, i = 0;
    kq_tstream *s = nullptr;
    // Takes out type, id and stream in the order deliver() put them in. With nothing waiting, the
    // stream is null and type and id are 0, so the stream is the value to test.
    if (transfert != nullptr && kq_fifo_getnbusedcell(transfert->received) > 2) {
        t = kq_fifo_popint(transfert->received);
        i = kq_fifo_popint(transfert->received);
        s = static_cast<kq_tstream *>(kq_fifo_popvoid(transfert->received));
    }
    if (type != nullptr)
        *type = t;
    if (id != nullptr)
        *id = i;
    return s;
}

int kq_network_transfertchangecryptseed(kq_tnetworktransfert *transfert, int seed)
{
    // Queued like any message, so those queued before it still go out with the old seed and those
    // after it with the new one. Returns 0 if the queue has no room, and then nothing changes.
    return kq_network_transfertwritestream(transfert, kq_network_typeseed, seed, nullptr);
}

namespace {

int queuerequest(kq_tnetworktransfert *t, int kind, const void *buffer, int n)
{
    if (t == nullptr || buffer == nullptr || n <= 0 || t->state == kq_network_statefailed ||
        kq_fifo_getnbfreecell(t->requests) <= 0)
        return 0;
    auto *r = static_cast<kq_tnetworkrequest *>(kq_memarray_alloc(t->requestpool));
    // The pool can run out before the queue does, since the request in progress has left the queue
    // but still holds its pool cell.
    if (r == nullptr)
        return 0;
    r->kind = kind;
    // Only the address is kept. The buffer must stay in place and unchanged until the request is
    // finished; the const is dropped because reads and writes share this field, and a write
    // request only reads from it.
    r->position = static_cast<uint8_t *>(const_cast<void *>(buffer));
    r->remaining = n;
    // Busy keeps transfertmanagestream() from taking its next step until transfertmanage() has
    // worked off the queue.
    t->state = kq_network_statebusy;
    kq_fifo_pushvoid(t->requests, r);
    return 1;
}

} // namespace

int kq_network_transfertwrite(kq_tnetworktransfert *transfert, const void *data, int n)
{
    return queuerequest(transfert, kq_network_requestwrite, data, n);
}

int kq_network_transfertread(kq_tnetworktransfert *transfert, void *buffer, int n)
{
    return queuerequest(transfert, kq_network_requestread, buffer, n);
}

int kq_network_transfertmanage(kq_tnetworktransfert *transfert)
{
    kq_tnetworktransfert *t = transfert;
    if (t == nullptr)
        return 0;
    if (kq_driver_networkgetstatus(t->connection) == 0) {
        t->state = kq_network_statefailed;
        return 0;
    }
    // Works through the requests in order until the queue is empty or one of them cannot finish
    // without waiting.
    for (;;) {
        if (t->request == nullptr) {
            if (kq_fifo_getnbusedcell(t->requests) == 0) {
                // Only busy turns to idle; a failed transfer stays failed until it gets a new
                // handle.
                if (t->state == kq_network_statebusy)
                    t->state = kq_network_stateidle;
                return 0;
            }
            t->request = static_cast<kq_tnetworkrequest *>(kq_fifo_popvoid(t->requests));
        }
        if (t->state == kq_network_stateidle)
            t->state = kq_network_statebusy;
        if (t->state == kq_network_statefailed)
            return 0;
        kq_tnetworkrequest *r = t->request;
        void *position = r->position;
        int remaining = r->remaining;
        // A request of any other kind counts as finished and is dropped, so it cannot block the
        // queue.
        int done = 1;
        if (r->kind == kq_network_requestread)
            done = kq_network_asyncread(t->connection, &position, &remaining);
        else if (r->kind == kq_network_requestwrite)
            done = kq_network_asyncwrite(t->connection, &position, &remaining);
        // Saved for the next call. If 40 of 100 bytes came, the request stays current with its
        // position moved by 40 and 60 remaining.
        r->position = static_cast<uint8_t *>(position);
        r->remaining = remaining;
        // Tested before done, because a broken connection and a peer that is merely slow both give
        // done = 0.
        if (kq_driver_networkgetstatus(t->connection) == 0) {
            t->state = kq_network_statefailed;
            return 0;
        }
        if (done == 0)
            return 0;
        if (ptr_tglobalnetwork != nullptr)
            addcount(r->kind == kq_network_requestread ? &ptr_tglobalnetwork->readblocks
                                                       : &ptr_tglobalnetwork->writeblocks,
                     1);
        kq_memarray_dealloc(t->requestpool, r);
        t->request = nullptr;
    }
}

int kq_network_transfertmanagestream(kq_tnetworktransfert *transfert)
{
    kq_tnetworktransfert *t = transfert;
    if (t == nullptr || ptr_tglobalnetwork == nullptr)
        return 0;
    // In the ready phase the messages delivered by the previous call have had their chance to be
    // read, so their streams go back to the pool. In the middle of a header or data read they must
    // stay, as a request points into one of them.
    if (t->phase == kq_network_phaseready || t->state == kq_network_statefailed) {
        recycleall(t, t->incoming);
        if (t->state == kq_network_statefailed)
            return 0;
    }
    bool go = true;
    while (go) {
        kq_network_transfertmanage(t);
        // Anything but idle means the bytes of this phase are still on their way, or the transfer
        // failed. The phase is kept, and the next call continues from the same place.
        if (t->state != kq_network_stateidle)
            break;
        switch (t->phase) {
        case kq_network_phaseready:
            go = t->turn == 1 ? sendbatch(t) : requestheader(t);
            // A refused request does not set the failed state by itself. It is set here because a
            // partly queued batch or a missing header read would put the two ends out of step.
            if (!go && t->state != kq_network_statefailed)
                fail(t, kq_network_fifofull, __LINE__);
            if (!go)
                return 0;
            break;
        case kq_network_phaseheader:
            if (!readheader(t))
                return 0;
            break;
        case kq_network_phasedata:
            if (!readdata(t))
                return 0;
            break;
        default:
            // The batch is written and no request points into these streams any more, so they can
            // be reused. Ending the call here gives the caller a chance to read the received
            // messages and queue new ones before the next exchange.
            recycleall(t, t->outgoing);
            t->phase = kq_network_phaseready;
            go = false;
            break;
        }
    }
    rollover();
    return 0;
}

int kq_network_transfertcryptstream(kq_tnetworktransfert *transfert, kq_tstream *stream)
{
    if (transfert == nullptr || stream == nullptr)
        return 0;
    int cipher = ciphertype(transfert->encryption);
    if (cipher == 0)
        return 1;
    // A checksum of the plain bytes is appended and enciphered with them. The receiver uses it to
    // notice a wrong password or seed.
    kq_stream_writeint(stream, crc(bytes(stream), kq_stream_getsize(stream)));
    kq_stream_crypt(stream, cipher, transfert->writepassword);
    return 1;
}

int kq_network_transfertdecryptstream(kq_tnetworktransfert *transfert, kq_tstream *stream)
{
    if (transfert == nullptr || stream == nullptr)
        return 0;
    int cipher = ciphertype(transfert->encryption);
    if (cipher == 0)
        return 1;
    kq_stream_decrypt(stream, cipher, transfert->readpassword);
    int size = kq_stream_getsize(stream);
    // The size is tested first, so the subtractions cannot reach in front of the buffer. The
    // stored checksum is big-endian, the order of ints in a stream, unlike the little-endian
    // values of kq_network_writeint().
    bool ok = size >= kq_network_crcsize &&
              kq_stream_loadbig(bytes(stream) + size - kq_network_crcsize, kq_network_crcsize) ==
                  static_cast<uint32_t>(crc(bytes(stream), size - kq_network_crcsize));
    if (!ok) {
        printreceived(transfert);
        report("kq_network::transfertdecryptstream() error: corrupted encrypted data found.", __LINE__);
        transfert->state = kq_network_statefailed;
    }
    // The checksum is cut off after a failure too, and a stream too short to hold one ends up
    // empty.
    kq_stream_setsize(stream, size >= kq_network_crcsize ? size - kq_network_crcsize : 0);
    return ok ? 1 : 0;
}

int kq_network_transfertcrunchstream(kq_tnetworktransfert *transfert, kq_tstream *stream)
{
    // Level 0 leaves the stream as it is. The decrunch side returns 0 in that case, which its
    // caller reads as success.
    if (transfert != nullptr && stream != nullptr && transfert->crunch != 0)
        kq_stream_crunch(stream, transfert->crunch);
    return 0;
}

int kq_network_transfertdecrunchstream(kq_tnetworktransfert *transfert, kq_tstream *stream)
{
    if (transfert != nullptr && stream != nullptr && transfert->crunch != 0)
        return kq_stream_decrunch(stream);
    return 0;
}

int kq_network_transfertpurge(kq_tnetworktransfert *transfert)
{
    if (transfert == nullptr)
        return 0;
    kq_tnetworktransfert *t = transfert;
    for (int i = count(t->recycled) - 1; i >= 0; i--) {
        auto *s = static_cast<kq_tstream *>(at(t->recycled, i));
        // The stream must leave the owned list as it is freed, or transfertsethandle() would free
        // it again. Going backwards keeps the remaining indices valid.
        int k = find(t->owned, s);
        if (k >= 0)
            kq_xarray_deletecell(t->owned, k);
        kq_stream_free(s);
    }
    freelist(&t->recycled);
    // Streams in use are only trimmed. Those with a pending request went through pinned() and have
    // no reserve left, so their buffers do not move under the request.
    for (int i = 0; i < count(t->owned); i++)
        kq_stream_purge(static_cast<kq_tstream *>(at(t->owned, i)));
    if (t->owned != nullptr) {
        kq_xarray_purge(t->owned);
        if (count(t->owned) == 0)
            freelist(&t->owned);
    }
    return 0;
}

int kq_network_transfertpurgeall()
{
    if (ptr_tglobalnetwork == nullptr)
        return 0;
    for (int i = 0; i < count(ptr_tglobalnetwork->transfers); i++)
        kq_network_transfertpurge(static_cast<kq_tnetworktransfert *>(at(ptr_tglobalnetwork->transfers, i)));
    return 0;
}

namespace {

// The settings' once-a-frame purge reaches the transfer pools through this;
// lent when the program loads.
[[maybe_unused]] const bool kq_network_purgelent = (kq_sys_setnetworkpurge(kq_network_transfertpurgeall), true);

} // namespace

void kq_network_setpacking(const kq_tnetworkpacking *packing)
{
    // The table is copied, so the caller's struct need not last, but the functions it names must.
    // Null takes the packing and the cipher away again.
    kq_network_packing = packing != nullptr ? *packing : kq_tnetworkpacking{};
}
