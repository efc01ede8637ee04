// The patient entry page (placeholder until the page lands).
#include "pages/clntedit.h"

#include "core/scoring.h"

TfmClientEdit::TfmClientEdit(QWidget* parent) : QWidget(parent) {}
void TfmClientEdit::FormShow() { CurrentPosition = 0; }
void TfmClientEdit::FormHide() {
    StoreCurrentAnswers();
    ScoreSubject();
}
void TfmClientEdit::StoreCurrentAnswers() {}
