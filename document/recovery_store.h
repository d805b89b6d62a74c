#pragma once
// The recovery folder as one running editor uses it: the lock that says the editor runs,
// the writes and removals of its documents' recovery files (done in order on a thread of
// their own, so that no disk wait reaches the event loop), and the files that editors no
// longer running left behind.

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "document/recovery_file.h"

class RecoveryStore {
public:
    // This editor's store in folder (ending with "/"), its lock taken; nothing when the lock
    // file cannot be made or locked.
    static std::unique_ptr<RecoveryStore> Open(const std::string& folder);
    // Finishes the writes and removals asked for, then removes the lock file.
    ~RecoveryStore();
    RecoveryStore(const RecoveryStore&) = delete;
    RecoveryStore& operator=(const RecoveryStore&) = delete;

    // The store the documents write to; null when none was opened.
    static RecoveryStore* Current();
    static void SetCurrent(RecoveryStore* store);

    const std::string& Folder() const { return m_folder; }
    const std::string& Owner() const { return m_owner; }
    // A file name of this editor's that no document has had.
    std::string NewFileName();

    // Replaces the file name with header, text and trailer, safely (a temporary file,
    // synced, renamed over it); a write that fails leaves the file as it was and is not
    // reported. A write of the same file that has not begun yet is dropped: only the newest
    // counts.
    void Write(const std::string& name, std::string header, std::string text, std::string trailer);
    void Remove(const std::string& name);

    // A write of a text that arrives in pieces, as a document's is copied between events:
    // the header is written at once, each piece as it comes, and on Finish the text's length
    // and the trailer, then the file replaces the old one as Write does. Cancel, or the end
    // of the store, leaves the old file.
    class Stream {
    public:
        void Append(std::string piece);
        // Bytes appended and not written yet.
        size_t Pending() const;
        void Finish(std::string trailer);
        void Cancel();

    private:
        friend class RecoveryStore;
        explicit Stream(RecoveryStore& store) : m_store(store) {}
        RecoveryStore& m_store;
        std::deque<std::string> m_pieces;
        size_t m_pending = 0;
        size_t m_length = 0;
        std::string m_trailer;
        bool m_finished = false;
        bool m_cancelled = false;
    };
    std::shared_ptr<Stream> BeginWrite(const std::string& name, std::string header);
    // Renames another editor's file to one of ours, synced; false when that failed.
    bool Adopt(const std::string& from, const std::string& to);
    // Waits until every write and removal asked for is done; a write in pieces must have
    // been finished or cancelled first, as only its caller can feed it.
    void Flush();

    // The editors whose lock nobody holds, each locked by this store while it is kept, with
    // their recovery files; temporary files they left are removed on the way.
    class Stopped {
    public:
        Stopped(std::string folder, std::string owner, int lockFd, std::vector<std::string> files);
        // Releases the lock; the lock file goes too when none of its files is left.
        ~Stopped();
        Stopped(const Stopped&) = delete;
        Stopped& operator=(const Stopped&) = delete;
        const std::string& Owner() const { return m_owner; }
        const std::vector<std::string>& Files() const { return m_files; }

    private:
        std::string m_folder;
        std::string m_owner;
        int m_lockFd;
        std::vector<std::string> m_files;
    };
    std::vector<std::unique_ptr<Stopped>> StoppedEditors() const;
    // The files of editors that are running, this one's left out.
    std::vector<std::string> RunningEditorsFiles() const;

    // The file a document of this editor has open (empty: none), kept in the lock file, so
    // that other editors see which files this one has open, modified or not. The document is
    // known by its text's address.
    void SetOpenFile(const void* document, const std::string& path);
    // The files the running editors have open, this one's left out.
    std::vector<std::string> RunningEditorsOpenFiles() const;

private:
    RecoveryStore(std::string folder, std::string owner, int lockFd);
    struct Job {
        enum class Kind { Write, Remove } kind;
        std::string name;
        std::string header, text, trailer;
        std::shared_ptr<Stream> stream;  // the text's pieces, for a write in pieces
    };
    void Run();
    void Do(Job& job);
    // The text of a write in pieces, to fd; false when it was cancelled or failed.
    bool WriteStream(int fd, Stream& stream, size_t headerLength);

    std::string m_folder;
    std::string m_owner;
    int m_lockFd;
    unsigned m_nextNumber = 1;
    std::vector<std::pair<const void*, std::string>> m_openFiles;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Job> m_jobs;
    bool m_busy = false;
    bool m_stopping = false;
    std::thread m_worker;
};

// Reads a recovery file whole; nothing when it is missing, not a regular file, larger than
// a document may be, or not whole.
std::optional<RecoveryRecord> ReadRecoveryFile(const std::string& path);
