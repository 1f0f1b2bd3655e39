#pragma once

#include "box_value.h"

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <vector>

namespace tessivar::storage {

inline constexpr int kMaxTextKeyBytes = 255;

// One decoded frame: a value frame when value is set, a deletion frame otherwise.
struct BoxFrame {
    BoxKey key;
    std::optional<BoxValue> value;
    std::int64_t offset = 0;
    std::int64_t length = 0;
};

// Result of decoding a data file: the frames read, and where decoding stopped
// (equal to the data size when every byte was consumed).
struct BoxDecodeResult {
    std::vector<BoxFrame> frames;
    std::int64_t stoppedAt = 0;
};

// CRC-32 (ISO 3309 / IEEE 802.3), as stored in every frame.
std::uint32_t boxCrc32(const char *data, std::size_t size);

// Throws BoxError when a text key is longer than 255 UTF-8 bytes.
void checkBoxKey(const BoxKey &key);

// Throws BoxError for an integer that would not read back exactly (beyond 2^53 in
// magnitude: the format keeps integers as doubles), anywhere inside the value.
void checkBoxValue(const BoxValue &value);

// Appends one frame to out; a deletion frame when value is nullopt.
void encodeBoxFrame(QByteArray &out, const BoxKey &key, const std::optional<BoxValue> &value);
QByteArray encodeBoxFrame(const BoxKey &key, const std::optional<BoxValue> &value);

// Decodes frames from the start of data until the end or the first frame that is cut off
// or fails its checksum. Throws BoxError when a frame with a right checksum cannot be
// decoded (unknown key or value type, content running past the frame, bad UTF-8).
BoxDecodeResult decodeBoxFrames(const QByteArray &data);

} // namespace tessivar::storage
