/*
 * Asks for a date or a date range through a modal calendar dialog and returns the answer, or
 * nothing when the dialog is dismissed. The static entry points first look for a test hook and,
 * when one is set, return its answer without building a dialog. Otherwise they build one on the
 * stack, block in exec and read the calendars before it is destroyed.
 */
#include "ui/forms/dialogue_date.h"

#include "ui/page.h"
#include "ui/theme/styled_label.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace zelvan {

namespace {
// The local static gives the setter and the entry point the same hook through the returned
// reference. It starts empty, which tests as false, so the real dialog opens until a hook is
// installed.
DialogueDate::RepondeurDate& repondeurDate() {
    static DialogueDate::RepondeurDate r;
    return r;
}
DialogueDate::RepondeurPlage& repondeurPlage() {
    static DialogueDate::RepondeurPlage r;
    return r;
}

QCalendarWidget* nouveauCalendrier(const QString& nom, const QDate& min, const QDate& max,
                                   const QDate& date) {
    auto* c = new QCalendarWidget;
    c->setObjectName(nom);
    c->setDateRange(min, max);
    c->setGridVisible(false);
    c->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    c->setLocale(QLocale(Page::francais() ? QLocale::French : QLocale::English));
    c->setFirstDayOfWeek(Qt::Monday);
    // std::clamp needs min not to be after max. With bounds 1 to 31 March, an initial 5 April
    // opens on 31 March.
    c->setSelectedDate(std::clamp(date, min, max));
    c->setMinimumSize(300, 230);
    return c;
}
} // namespace

DialogueDate::DialogueDate(const Demande& d, QWidget* parent)
    : FormDialog(QStringLiteral("date-dialog"), d.aide, 340, parent) {
    m_debut = nouveauCalendrier(QStringLiteral("date-dialog-calendar"), d.min, d.max,
                                d.initiale.isValid() ? d.initiale : d.min);
    m_debut->setAccessibleName(d.aide);
    corps()->addWidget(m_debut);
    construire(d.aide, d.min, d.max);
}

DialogueDate::DialogueDate(const Plage& plage, const QDate& min, const QDate& max, const QString& aide,
                           QWidget* parent)
    : FormDialog(QStringLiteral("date-range-dialog"), aide, 660, parent) {
    auto* rangee = new QHBoxLayout;
    rangee->setSpacing(16);
    const auto colonne = [&](const QString& libelle, QCalendarWidget* c) {
        auto* v = new QVBoxLayout;
        auto* l = new StyledLabel(libelle, StyledLabel::Role::Secondaire);
        v->addWidget(l);
        v->addWidget(c);
        c->setAccessibleName(libelle);
        rangee->addLayout(v);
    };
    m_debut = nouveauCalendrier(QStringLiteral("date-range-start"), min, max, plage.first);
    m_fin = nouveauCalendrier(QStringLiteral("date-range-end"), min, max, plage.second);
    colonne(Page::selon("Du", "From"), m_debut);
    colonne(Page::selon("Au", "To"), m_fin);
    corps()->addLayout(rangee);
    // The end follows the start: a range never ends before it begins.
    connect(m_debut, &QCalendarWidget::selectionChanged, this,
            [this] { m_fin->setMinimumDate(m_debut->selectedDate()); });
    // A minimum past the selected end pulls the end along: with 10 to 20 March, moving the start
    // to the 25th gives 25 to 25. This first call is needed because the start was selected before
    // the signal was connected, so an initial range given backwards is settled here.
    m_fin->setMinimumDate(m_debut->selectedDate());
    construire(aide, min, max);
}

void DialogueDate::construire(const QString&, const QDate&, const QDate&) {
    setBoutons(QStringLiteral("date-dialog-cancel"), Page::selon("Annuler", "Cancel"),
               QStringLiteral("date-dialog-confirm"), Page::selon("Valider", "OK"));
}

QDate DialogueDate::date() const {
    return m_debut->selectedDate();
}

DialogueDate::Plage DialogueDate::plage() const {
    // A single-date dialog has no end calendar, so its range is that one day.
    return {m_debut->selectedDate(), m_fin ? m_fin->selectedDate() : m_debut->selectedDate()};
}

void DialogueDate::valider() {
    accept();
}

std::optional<QDate> DialogueDate::choisir(QWidget* parent, const QDate& initiale, const QDate& min,
                                           const QDate& max, const QString& aide) {
    const Demande demande{initiale, min, max, aide};
    // The hook sees the initial date as the caller gave it: clamping happens in the constructor,
    // which is skipped here.
    if (repondeurDate()) {
        return repondeurDate()(demande);
    }
    DialogueDate dialogue(demande, parent);
    if (dialogue.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialogue.date();
}

std::optional<DialogueDate::Plage> DialogueDate::choisirPlage(QWidget* parent, const Plage& initiale,
                                                              const QDate& min, const QDate& max,
                                                              const QString& aide) {
    // The two requests differ only in their initial date. The hook's answer is returned as is,
    // without the calendars' rule on the order of start and end.
    if (repondeurPlage()) {
        return repondeurPlage()(Demande{initiale.first, min, max, aide},
                                Demande{initiale.second, min, max, aide});
    }
    DialogueDate dialogue(initiale, min, max, aide, parent);
    if (dialogue.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialogue.plage();
}

void DialogueDate::setRepondeurTest(RepondeurDate repondeur) {
    repondeurDate() = std::move(repondeur);
}

void DialogueDate::setRepondeurPlageTest(RepondeurPlage repondeur) {
    repondeurPlage() = std::move(repondeur);
}

} // namespace zelvan
