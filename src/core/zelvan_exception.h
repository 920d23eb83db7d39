#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

namespace zelvan {

// Base of every failure the system raises on purpose: it carries the one French
// message a user may read. Families derive from it and may add a code.
class ZelvanException : public std::exception {
public:
    explicit ZelvanException(const QString& message) : m_message(message), m_utf8(message.toUtf8()) {}

    const char* what() const noexcept override { return m_utf8.constData(); }
    QString message() const { return m_message; }

private:
    QString m_message;
    QByteArray m_utf8;
};

// A broken invariant of the program's own state ("état"), with a message or an upper-case code.
class StateError : public ZelvanException {
public:
    using ZelvanException::ZelvanException;
};

// An argument that a caller should never have passed.
class ArgumentError : public ZelvanException {
public:
    using ZelvanException::ZelvanException;
};

} // namespace zelvan
