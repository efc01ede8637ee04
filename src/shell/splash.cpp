// The splash screen: a bevelled borderless box with our picture and title; its timer deletes it.
#include "shell/splash.h"

#include "shell/png_picture.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>

// Shows a small fixed box in the middle of the primary screen and removes it after
// ShowMilliseconds. The constructor does all the work, from picture and labels to position and
// timer. Pictures() names the artwork it draws, so a preload given that list has the image ready
// for PngPicture.
std::vector<QString> TfmSplashScreen::Pictures() {
    return {":/artwork/splash.png"};
}

TfmSplashScreen::TfmSplashScreen(QWidget* parent)
    : QFrame(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    // Closing deletes the object, so it has to be created with new, and pointers to it dangle once
    // the timer fires.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(287, 144);
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(2);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(166, 202, 240));
    setPalette(palette);

    auto* picture = new QLabel(this);
    picture->setPixmap(PngPicture(Pictures().front()));
    picture->setGeometry(10, 12, 110, 120);
    picture->setAlignment(Qt::AlignCenter);

    auto* title = new QLabel("KESTO", this);
    QFont titleFont("MS Sans Serif");
    titleFont.setPointSize(18);
    titleFont.setBold(true);
    title->setFont(titleFont);
    title->setGeometry(130, 30, 150, 40);

    auto* credit = new QLabel("Hearing aid benefit\nquestionnaire and scoring", this);
    QFont creditFont("MS Sans Serif");
    creditFont.setPointSize(8);
    credit->setFont(creditFont);
    credit->setGeometry(130, 78, 150, 40);

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        // On a 1920 by 1080 screen at the origin this gives (816, 468).
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }
    QTimer::singleShot(ShowMilliseconds, this, &QWidget::close);
}
