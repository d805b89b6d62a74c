#pragma once
// A recovery file: the text of a modified document with what it takes to open it again as
// that document (its file, the file's identity at load, its save form, its title), and the
// names of the files in the recovery folder.
//
// Form: a first line "Tavix recovery 1", then the fields in this order, each a name, a blank
// and a value ending in LF; path, title and text give their length in bytes instead, and the
// bytes follow on the next line (any bytes, LF and NUL included), ending in LF too:
//
//   path <n>\n<n bytes>\n  title <n>\n<n bytes>\n  form unix|windows\n
//   identity none | identity <device> <inode> <size> <seconds> <nanoseconds>\n
//   text <n>\n<n bytes>\n  end\n
//
// The last line tells a whole file from one cut short. The text's length is written with
// kRecoveryLengthDigits digits (leading zeros), so that a file written in pieces can give it
// last, over the header's field.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "files/file.h"

struct RecoveryRecord {
    // The document's file; empty for an untitled document.
    std::string path;
    // The document's title, as the question about it names an untitled document.
    std::string title;
    // The file as the document last loaded or saved it; none for an untitled document.
    std::optional<FileIdentity> identity;
    // The save form: UNIX (true) or Windows.
    bool unixForm = true;
    // The document's text, lines ending in CR LF.
    std::string text;
};

// What comes before the text of a record whose text is textLength bytes (record.text is not
// read), and what comes after it; so a text can be written out in pieces. The header ends
// with the length's digits and LF.
constexpr size_t kRecoveryLengthDigits = 20;
std::string RecoveryHeader(const RecoveryRecord& record, size_t textLength);
std::string RecoveryLengthField(size_t textLength);
std::string_view RecoveryTrailer();
// The whole file of a record.
std::string RecoveryFileBytes(const RecoveryRecord& record);

// The record a file holds; nothing for a file that is not whole or not one.
std::optional<RecoveryRecord> ParseRecoveryFile(std::string_view bytes);

// Names in the recovery folder. Each running editor has an owner name of its own, unique
// across restarts; its lock file is "<owner>.lock", its documents' files
// "<owner>.<number>.recovery", and a file being written ".<file>.tmp".
std::string RecoveryLockName(std::string_view owner);
std::string RecoveryFileName(std::string_view owner, unsigned number);
// The owner of a recovery file by its name; nothing for any other name.
std::optional<std::string> RecoveryOwnerOf(std::string_view fileName);
// The owner of a lock file; nothing for any other name.
std::optional<std::string> RecoveryLockOwnerOf(std::string_view fileName);
// The owner of a temporary file left by a write; nothing for any other name.
std::optional<std::string> RecoveryTempOwnerOf(std::string_view fileName);
