#include "common/recordfile.h"

namespace common {

bool readFields(platform::File& file, std::span<const size_t> offsets, size_t first, size_t last,
                std::vector<uint8_t>& record) {
    bool whole = false;
    for (size_t i = first; i < last; ++i) {
        size_t width = offsets[i + 1] - offsets[i];
        whole = file.read(record.data() + offsets[i], width) == width;
        if (file.hasFailed()) return false;  // nothing behind a failed read is in its place
    }
    return whole;
}

}  // namespace common
