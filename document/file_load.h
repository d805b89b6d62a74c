#pragma once
// A file's text loaded into a text builder: converted from its file form as it is read, its
// reading checked on the way, neither the file's bytes nor the text ever held whole beside it.
//
// A large file is read on the calling thread while its pieces are converted, cut into blocks
// and checked on several others at once, each into room of its exact length set aside in
// order, so that the text lies as it would had it been converted in one go.

#include <cstddef>

#include "files/file.h"
#include "files/types.h"
#include "text/reading.h"
#include "text/text_buffer.h"

// How a load is done; the tests give small sizes to cut their files everywhere.
struct FileLoadShape {
    size_t pieceBytes = size_t{1} << 20;    // read at a time
    size_t threadedFrom = size_t{8} << 20;  // files of this size or more use the other threads
    unsigned converters = 0;                // threads that convert; 0: as the processors allow
};

// Reads the file, opened for reading, to its end into text, converted (FileTextConverter's
// rule: nothing from the first 0x1A on), and feeds detector all of the text, in order.
// FALSE when the file holds more than limit bytes, known from its size when it was opened or
// once more than that is read. Throws what reading throws and std::bad_alloc; the builder then
// holds a part of the text. The detector must outlive the builder, whose thread may feed it.
BOOL LoadFileText(CFile& file, size_t limit, TextBuffer::Builder& text, ReadingDetector& detector,
                  const FileLoadShape& shape = {});
