// Fuzz target for the box frame decoder: whatever bytes a data file holds, decoding must
// end cleanly (frames, a stop offset inside the data, or a BoxError), never crash.
#include "core/storage/box_codec.h"
#include "core/storage/box_error.h"

#include <cstdint>
#include <cstdlib>

namespace {
void check(const QByteArray &bytes) {
    using namespace tessivar::storage;
    try {
        const BoxDecodeResult result = decodeBoxFrames(bytes);
        if (result.stoppedAt < 0 || result.stoppedAt > bytes.size())
            std::abort();
        // What decodes must survive being written again and read back: the canonical
        // bytes are stable (compared as bytes, so a NaN counts as itself).
        for (const BoxFrame &frame : result.frames) {
            const QByteArray canonical = encodeBoxFrame(frame.key, frame.value);
            const BoxDecodeResult again = decodeBoxFrames(canonical);
            if (again.frames.size() != 1 ||
                encodeBoxFrame(again.frames[0].key, again.frames[0].value) != canonical)
                std::abort();
        }
    } catch (const BoxError &) {
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArray raw(reinterpret_cast<const char *>(data), qsizetype(size));
    check(raw);
    // Random bytes almost never pass the checksum: also wrap the input as the body of one
    // frame with a right length and checksum, so the key and value decoders get exercised.
    QByteArray frame;
    const std::uint32_t length = std::uint32_t(size + 8);
    frame.append(reinterpret_cast<const char *>(&length), 4);
    frame.append(raw);
    const std::uint32_t crc =
        tessivar::storage::boxCrc32(frame.constData(), std::size_t(frame.size()));
    frame.append(reinterpret_cast<const char *>(&crc), 4);
    check(frame);
    return 0;
}
