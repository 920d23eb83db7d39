#pragma once

#include "ui/forms/form_dialog.h"

#include <QDate>
#include <functional>
#include <optional>
#include <utility>

class QCalendarWidget;

namespace zelvan {

// The date picker of the pages: a calendar between two bounds, opened on a date, with a help
// text above it; or two calendars for a range whose end is never before its start.
// `choisir` and `choisirPlage` wait for the user's answer (none when cancelled).
//
// Tests answer without a screen: while a hook is set, it receives what the dialog would have
// been opened with and its answer is returned instead.
class DialogueDate : public FormDialog {
    Q_OBJECT
public:
    using Plage = std::pair<QDate, QDate>;
    struct Demande {
        QDate initiale;
        QDate min;
        QDate max;
        QString aide;
    };
    using RepondeurDate = std::function<std::optional<QDate>(const Demande&)>;
    using RepondeurPlage = std::function<std::optional<Plage>(const Demande& debut, const Demande& fin)>;

    // One date; the initial date is kept within the bounds.
    DialogueDate(const Demande& demande, QWidget* parent = nullptr);
    // A range: `plage` is the one shown at first.
    DialogueDate(const Plage& plage, const QDate& min, const QDate& max, const QString& aide,
                 QWidget* parent = nullptr);

    static std::optional<QDate> choisir(QWidget* parent, const QDate& initiale, const QDate& min,
                                        const QDate& max, const QString& aide);
    static std::optional<Plage> choisirPlage(QWidget* parent, const Plage& initiale, const QDate& min,
                                             const QDate& max, const QString& aide);

    // Null: the dialog opens again.
    static void setRepondeurTest(RepondeurDate repondeur);
    static void setRepondeurPlageTest(RepondeurPlage repondeur);

    QCalendarWidget* calendrier() const { return m_debut; }
    QCalendarWidget* calendrierFin() const { return m_fin; }
    QDate date() const;
    Plage plage() const;

    void valider() override;

private:
    void construire(const QString& aide, const QDate& min, const QDate& max);

    QCalendarWidget* m_debut = nullptr;
    QCalendarWidget* m_fin = nullptr;
};

} // namespace zelvan
