// The splash screen TfmSplashScreen: shown at start, gone 1500 ms later at the earliest.
#pragma once

#include <QFrame>
#include <QString>

#include <vector>

class TfmSplashScreen : public QFrame {
    Q_OBJECT
  public:
    static constexpr int ShowMilliseconds = 1500;
    explicit TfmSplashScreen(QWidget* parent = nullptr);

    // The pictures it shows, for a PicturePreload.
    static std::vector<QString> Pictures();
};
