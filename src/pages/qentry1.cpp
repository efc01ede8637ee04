// The clinician entry page (placeholder until the page lands).
#include "pages/qentry1.h"

#include "core/scoring.h"

TfmBatchEntry::TfmBatchEntry(QWidget* parent) : QWidget(parent) {}
void TfmBatchEntry::FormShow() { CurrentHalf = 1; }
void TfmBatchEntry::FormHide() {
    StoreEntryPage(CurrentHalf);
    ScoreSubject();
}
void TfmBatchEntry::StoreEntryPage(int) {}
void TfmBatchEntry::NextPageButtonClick() { CurrentHalf = 2; }
void TfmBatchEntry::PrevPageButtonClick() { CurrentHalf = 1; }
