#pragma once

#include <QObject>
#include <QString>

namespace zelvan {

// The active language as a two-letter code; tells its listeners only on a change.
class LanguageNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    QString value() const { return m_value; }
    void setValue(const QString& value) {
        if (value == m_value) {
            return;
        }
        m_value = value;
        emit changed(value);
    }

signals:
    void changed(const QString& value);

private:
    QString m_value = QStringLiteral("fr");
};

} // namespace zelvan
