/*
 * Copies the frames that the driver hands to its present hook into the live kq_testpresent, and
 * turns a kept frame into a CRC-32 or a PNG. The constructor sets the active pointer first and the
 * hook second, so frames go to the object built last; tests then read frames and count from it. A
 * check compares the CRC and writes the PNG only on a mismatch.
 */
#include "kq_testpresent.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "kq_driver.h"
#include "kq_dsp.h"

namespace {

// The hook record's user belongs to the hooks it joins.
kq_testpresent *kq_testpresent_active = nullptr;

void kq_testpresent_keep(void *, const uint16_t *frame, int width, int height)
{
    if (kq_testpresent_active == nullptr)
        return;
    const std::vector<size_t> &only = kq_testpresent_active->only;
    // count rises for every present, kept or not, so the numbers in only are positions in the
    // whole run. With only = {0, 2} the second present has n = 1 and is dropped; the third has n =
    // 2 and becomes frames[1].
    if (const size_t n = kq_testpresent_active->count++;
        !only.empty() && std::find(only.begin(), only.end(), n) == only.end())
        return;
    kq_ttestframe f;
    f.width = width;
    f.height = height;
    // Takes the pixels as one run, so the rows must follow each other without padding.
    f.pixels.assign(frame, frame + static_cast<size_t>(width) * static_cast<size_t>(height));
    kq_testpresent_active->frames.push_back(std::move(f));
}

void kq_testpresent_sethook(void (*present)(void *, const uint16_t *, int, int))
{
    // Starts from a copy of the current record, so the other hooks and the user pointer stay as
    // installed.
    kq_tdriverhooks hooks = *kq_driver_gethooks();
    hooks.present = present;
    kq_driver_sethooks(&hooks);
}

} // namespace

kq_testpresent::kq_testpresent()
{
    kq_testpresent_active = this;
    kq_testpresent_sethook(kq_testpresent_keep);
}

kq_testpresent::~kq_testpresent()
{
    // The hook goes back to null, not to one that was there before.
    kq_testpresent_sethook(nullptr);
    kq_testpresent_active = nullptr;
}

uint32_t kq_testpresent_crc(const kq_ttestframe &frame)
{
    return static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef *>(frame.pixels.data()),
                                       static_cast<uInt>(frame.pixels.size() * 2)));
}

std::string kq_testpresent_writepng(const kq_ttestframe &frame, const char *name)
{
    const char *tmp = std::getenv("TMPDIR");
    std::string path = std::string(tmp != nullptr && tmp[0] != 0 ? tmp : "/tmp") + "/" + name + ".png";
    std::vector<uint8_t> rgb(frame.pixels.size() * 3);
    kq_dsp_flush16to24(frame.pixels.data(), rgb.data(), nullptr, static_cast<int>(frame.pixels.size()));
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(frame.width);
    image.height = static_cast<png_uint_32>(frame.height);
    image.format = PNG_FORMAT_RGB;
    // The row stride of 0 tells libpng that the rows are tightly packed, here width * 3 bytes
    // each.
    png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr);
    return path;
}

::testing::AssertionResult kq_testpresent_checkcrc(const kq_ttestframe &frame, uint32_t crc, const char *name)
{
    uint32_t got = kq_testpresent_crc(frame);
    if (got == crc)
        return ::testing::AssertionSuccess();
    const std::string path = kq_testpresent_writepng(frame, name);
    return ::testing::AssertionFailure() << "frame CRC-32 " << std::hex << got << ", wanted " << crc << " (see "
                                         << path << ")";
}
