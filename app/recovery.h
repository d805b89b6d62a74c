#pragma once
// Recovery at start: this editor's place in the recovery folder, and the questions about the
// unsaved work that editors no longer running left there.

#include <functional>
#include <memory>

class CDocTemplate;
class RecoveryStore;

// This editor's store in the recovery folder, made the documents' store, told the files the
// template's documents have open; none (and no recovery files) when the folder cannot be had.
std::unique_ptr<RecoveryStore> StartRecovery(CDocTemplate& docTemplate);

// Asks about each recovery file of an editor that no longer runs, one question each (Yes,
// No, Cancel): Yes opens its text as a modified document of its file (a new untitled one
// when it had none), No removes it, Cancel keeps it for the next start. A file whose
// file another running editor has open, or that this one has with changes, is not asked about.
// beforeFirstQuestion runs once, before anything is asked.
void OfferRecoveredDocuments(CDocTemplate& docTemplate, const std::function<void()>& beforeFirstQuestion = {});
