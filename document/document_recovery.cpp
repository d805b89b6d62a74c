#include "document/document_recovery.h"

#include <algorithm>

#include "text/text_buffer.h"

DocumentRecovery::DocumentRecovery(Source source) : m_source(std::move(source))
{
    m_wait.setSingleShot(true);
    QObject::connect(&m_wait, &QTimer::timeout, [this] { OnTimer(); });
    m_copy.setInterval(0);
    QObject::connect(&m_copy, &QTimer::timeout, [this] { CopyPiece(); });
    m_listener = m_source.text->AddListener(
        [this](const TextBuffer::Change& change) { NoteChangeAt(change.offset); });
}

DocumentRecovery::~DocumentRecovery()
{
    m_source.text->RemoveListener(m_listener);
    // A document that ends in a running editor takes its text with it.
    Discard();
    SetOpenFile("");
}

void DocumentRecovery::SetOpenFile(const std::string& path)
{
    if (RecoveryStore* store = RecoveryStore::Current())
        store->SetOpenFile(m_source.text.get(), path);
}

RecoveryStore* DocumentRecovery::Store()
{
    RecoveryStore* store = RecoveryStore::Current();
    if (store && m_name.empty())
        m_name = store->NewFileName();
    return store;
}

void DocumentRecovery::Changed()
{
    m_uncovered = true;
    Schedule();
}

void DocumentRecovery::Schedule()
{
    const auto now = std::chrono::steady_clock::now();
    if (!m_pendingSince)
        m_pendingSince = now;
    // Typing that never pauses still reaches the file kLongestWait after it began.
    const auto left = kLongestWait - std::chrono::duration_cast<std::chrono::milliseconds>(now - *m_pendingSince);
    m_wait.start(std::clamp(left, std::chrono::milliseconds(0), kQuietTime));
}

void DocumentRecovery::NoteChangeAt(size_t offset)
{
    // A change beyond the part copied is copied with the rest; one inside it makes the copy
    // wrong, and the next one starts from the beginning.
    if (!m_stream || offset < m_copied) {
        DropCopy();
        m_uncovered = true;
    }
    Schedule();
}

void DocumentRecovery::DropCopy()
{
    m_copy.stop();
    if (m_stream)
        m_stream->Cancel();
    m_stream.reset();
    m_copied = 0;
}

void DocumentRecovery::OnTimer()
{
    m_pendingSince.reset();
    RecoveryStore* store = Store();
    if (!store)
        return;
    if (!m_source.isModified() || m_source.text->Length() > m_source.largestText) {
        Discard();
        return;
    }
    if (m_stream) {
        // What changed meanwhile (the save form, say) is written once this copy is done.
        m_wait.start(kQuietTime);
        return;
    }
    const RecoveryRecord record = m_source.describe();
    m_stream = store->BeginWrite(m_name, RecoveryHeader(record, 0));
    m_copied = 0;
    m_uncovered = false;
    m_hasFile = true;
    m_copy.start();
}

void DocumentRecovery::CopyPiece()
{
    if (!m_stream || !Store()) {
        DropCopy();
        return;
    }
    // The disk is behind: the next turn copies on.
    if (m_stream->Pending() > kMostPending)
        return;
    const size_t length = m_source.text->Length();
    const size_t piece = std::min(kPiece, length - m_copied);
    m_stream->Append(m_source.text->Text(m_copied, piece));
    m_copied += piece;
    if (m_copied < length)
        return;
    m_copy.stop();
    m_stream->Finish(std::string(RecoveryTrailer()));
    m_stream.reset();
    m_copied = 0;
    // Edits that came after the part copied are in this write already: no second one.
    if (!m_uncovered && m_source.isModified()) {
        m_wait.stop();
        m_pendingSince.reset();
    }
}

void DocumentRecovery::Discard()
{
    m_wait.stop();
    DropCopy();
    m_pendingSince.reset();
    if (m_hasFile)
        if (RecoveryStore* store = Store())
            store->Remove(m_name);
    m_hasFile = false;
}

bool DocumentRecovery::Adopt(const std::string& stoppedEditorsFile)
{
    RecoveryStore* store = Store();
    if (!store || !store->Adopt(stoppedEditorsFile, m_name))
        return false;
    // The file holds the text already.
    m_wait.stop();
    m_pendingSince.reset();
    m_hasFile = true;
    return true;
}
