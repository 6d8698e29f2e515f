#pragma once
// The root view of the welcome window, 560 × 620 points. For now: the name and a "Continue"
// button that completes the welcome.
#include <functional>

#include <QPushButton>
#include <QWidget>

namespace vantelle {

class AppRuntime;

class WelcomeView : public QWidget {
public:
    static constexpr int viewWidth = 560;
    static constexpr int viewHeight = 620;

    WelcomeView(AppRuntime& runtime, std::function<void()> finish);

    QPushButton* continueButton() const { return continueButton_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::function<void()> finish_;
    QPushButton* continueButton_;
};

}  // namespace vantelle
