#pragma once
// Keeps one document's recovery file: while the document is modified its text is written
// there at most kLongestWait after a change (kQuietTime after the last one when typing
// pauses), copied from the text in pieces between events and written by the store's thread
// as they come, so that typing never waits and the text is never held twice. An edit in the
// part copied already starts the copy again. An unmodified document, or one over
// largestText, has none.

#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "document/recovery_file.h"
#include "document/recovery_store.h"

class TextBuffer;

class DocumentRecovery {
public:
    static constexpr std::chrono::milliseconds kQuietTime{300};
    static constexpr std::chrono::milliseconds kLongestWait{1000};
    // Bytes copied out of the text per turn of the event loop, and the most that may wait
    // for the disk.
    static constexpr size_t kPiece = 1024 * 1024;
    static constexpr size_t kMostPending = 8 * kPiece;

    struct Source {
        std::shared_ptr<TextBuffer> text;
        // Whether the document has changes that no file holds.
        std::function<bool()> isModified;
        // The record without its text: path, title, identity, save form.
        std::function<RecoveryRecord()> describe;
        size_t largestText = 0;
    };
    explicit DocumentRecovery(Source source);
    ~DocumentRecovery();
    DocumentRecovery(const DocumentRecovery&) = delete;
    DocumentRecovery& operator=(const DocumentRecovery&) = delete;

    // Something the record holds changed (the text, the save form, the modified state):
    // the file follows soon.
    void Changed();
    // The changes went into a file or were thrown away: the recovery file goes.
    void Discard();
    // Takes over another editor's recovery file (renamed to one of this editor's) as this
    // document's, so that the text is never without one; false when that failed.
    bool Adopt(const std::string& stoppedEditorsFile);
    // The document's file is now path (empty: none), which other editors are told.
    void SetOpenFile(const std::string& path);
    // The recovery file's name, empty while there is none.
    const std::string& FileName() const { return m_hasFile ? m_name : kNone; }

private:
    static inline const std::string kNone;
    void OnTimer();
    void CopyPiece();
    void NoteChangeAt(size_t offset);
    // Starts or moves on the timer of the next write.
    void Schedule();
    void DropCopy();
    RecoveryStore* Store();

    Source m_source;
    int m_listener = 0;
    QTimer m_wait;
    QTimer m_copy;
    // When the first change not yet written came.
    std::optional<std::chrono::steady_clock::time_point> m_pendingSince;
    // The write being fed, and how many of the text's bytes went to it: they are the text's
    // first bytes as they are now.
    std::shared_ptr<RecoveryStore::Stream> m_stream;
    size_t m_copied = 0;
    // Whether something changed since the write in progress began that it does not hold.
    bool m_uncovered = false;
    std::string m_name;
    bool m_hasFile = false;
};
