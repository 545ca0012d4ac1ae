#pragma once

// What the window benchmarks share: the window's controls found by name, and a user who
// answers each modal dialog the window shows as it comes up.
#include "base/error.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>

template <class T>
T* child(QWidget& window, const char* name)
{
    T* w = window.findChild<T*>(QString::fromLatin1(name));
    if (!w)
        throw base::Error(QStringLiteral("the window has no ") + QLatin1String(name));
    return w;
}

// Looks for the active modal widget every millisecond and hands each newly shown one to
// `answer`, once. `clock` is the benchmark's to start and read.
class ModalAnswerer : public QObject {
public:
    explicit ModalAnswerer(std::function<void(QWidget& modal)> answer) : answer_(std::move(answer))
    {
        timer_.setInterval(1);
        connect(&timer_, &QTimer::timeout, this, &ModalAnswerer::look);
        timer_.start();
    }

    QElapsedTimer clock;

private:
    void look()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == last_)
            return;
        last_ = modal;
        answer_(*modal);
    }

    std::function<void(QWidget&)> answer_;
    QTimer timer_;
    QPointer<QWidget> last_;
};
