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

#include "doc/recovery_file.h"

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
    // Renames another editor's file to one of ours, synced; false when that failed.
    bool Adopt(const std::string& from, const std::string& to);
    // Waits until every write and removal asked for is done.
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

private:
    RecoveryStore(std::string folder, std::string owner, int lockFd);
    struct Job {
        enum class Kind { Write, Remove } kind;
        std::string name;
        std::string header, text, trailer;
    };
    void Run();
    void Do(Job& job);

    std::string m_folder;
    std::string m_owner;
    int m_lockFd;
    unsigned m_nextNumber = 1;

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
