// byte_sink.cpp - byte vector and staged file output (see byte_sink.h).
#include "byte_sink.h"

#include <cstring>

void open_file_sink(ByteSink& sink, std::FILE* file, size_t staging)
{
    sink.file     = file;
    sink.capacity = staging < MIN_SINK_STAGING ? MIN_SINK_STAGING : staging;
    sink.bytes.assign(sink.capacity, 0);
    sink.used  = 0;
    sink.total = 0;
    sink.ok    = true;
}

bool sink_flush(ByteSink& sink)
{
    if (sink.file && sink.used > 0) {
        if (sink.ok && std::fwrite(sink.bytes.data(), 1, sink.used, sink.file) != sink.used) sink.ok = false;
        // Emptied even after a failed write, so callers can keep filling the buffer.
        sink.used = 0;
    }
    return sink.ok;
}

uint8_t* sink_room(ByteSink& sink, size_t size)
{
    sink.total += size;
    if (!sink.file) {
        const size_t at = sink.bytes.size();
        // Growing may move the vector, which invalidates pointers returned earlier.
        sink.bytes.resize(at + size);
        return sink.bytes.data() + at;
    }
    if (sink.used + size > sink.capacity) sink_flush(sink);
    if (size > sink.capacity) {  // callers stay below the capacity; never write past the buffer
        sink.capacity = size;
        sink.bytes.resize(size);
    }
    uint8_t* room = sink.bytes.data() + sink.used;
    sink.used += size;
    return room;
}

void sink_put(ByteSink& sink, const void* data, size_t size)
{
    if (size == 0) return;
    if (sink.file && size > sink.capacity / 2) {  // large pieces go to the file directly
        // Staged bytes came earlier, so they must reach the file first.
        sink_flush(sink);
        if (sink.ok && std::fwrite(data, 1, size, sink.file) != size) sink.ok = false;
        sink.total += size;
        return;
    }
    std::memcpy(sink_room(sink, size), data, size);
}
