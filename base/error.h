#pragma once

#include <QString>
#include <stdexcept>

namespace base {

// The one error type of the system: its text is what the user reads in the error box.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}

    const QString& message() const { return message_; }

private:
    QString message_;
};

} // namespace base
