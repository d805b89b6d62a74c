// The recovery file's reader on arbitrary bytes: a record it reads is written back to the
// same bytes, and any record, once written, reads back as it was.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "document/recovery_file.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (const std::optional<RecoveryRecord> record = ParseRecoveryFile(bytes)) {
        const std::optional<RecoveryRecord> again = ParseRecoveryFile(RecoveryFileBytes(*record));
        FuzzCheck(again.has_value(), "a record read is written as one");
        FuzzCheck(again->path == record->path && again->title == record->title && again->text == record->text &&
                      again->unixForm == record->unixForm,
                  "a record reads back as written");
        FuzzCheck(again->identity.has_value() == record->identity.has_value() &&
                      (!record->identity || *again->identity == *record->identity),
                  "the identity reads back as written");
    }
    // The bytes as every field of a record: the writer keeps them all.
    RecoveryRecord made;
    const size_t third = size / 3;
    made.path = bytes.substr(0, third);
    made.title = bytes.substr(third, third);
    made.text = bytes.substr(2 * third);
    made.unixForm = size % 2 == 0;
    const std::optional<RecoveryRecord> read = ParseRecoveryFile(RecoveryFileBytes(made));
    FuzzCheck(read && read->path == made.path && read->title == made.title && read->text == made.text &&
                  read->unixForm == made.unixForm && !read->identity,
              "any record reads back as written");
    return 0;
}
