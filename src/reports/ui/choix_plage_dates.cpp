/*
 * Asks for a start day and then an end day in two calendar dialogues, without blocking the caller.
 * Confirming the first opens the second, with the chosen start as its lowest day, and confirming
 * the second hands both days to the caller's function. Both dialogues come from the same builder,
 * and the start day travels between them only in the captured lambdas, so cancelling at either
 * step leaves nothing to undo.
 */
#include "reports/ui/choix_plage_dates.h"

#include "ui/page.h"
#include "ui/theme/module_theme.h"

#include <QCalendarWidget>
#include <QColor>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelvan {

// `open` returns before the user has chosen, so the day comes back through `valide` and not
// through the returned dialogue.
QDialog* ChoixPlageDates::picker(QWidget* parent, const QString& titre, const QDate& jour,
                                 const QDate& minimum, const QDate& maximum, const QString& refus,
                                 std::function<void(const QDate&)> valide) {
    auto* dialogue = new QDialog(parent);
    dialogue->setObjectName(QStringLiteral("statistics-date-picker"));
    // The dialogue deletes itself once closed, so the returned pointer must not be kept beyond
    // that.
    dialogue->setAttribute(Qt::WA_DeleteOnClose);
    dialogue->setWindowTitle(titre);
    auto* v = new QVBoxLayout(dialogue);
    auto* entete = new QLabel(titre);
    entete->setObjectName(QStringLiteral("statistics-date-picker-title"));
    QFont f = entete->font();
    f.setBold(true);
    entete->setFont(f);
    v->addWidget(entete);
    auto* calendrier = new QCalendarWidget;
    calendrier->setObjectName(QStringLiteral("statistics-date-picker-calendar"));
    calendrier->setAccessibleName(titre);
    calendrier->setGridVisible(false);
    calendrier->setDateRange(minimum, maximum);
    // A day outside the bounds moves to the nearest one: with bounds of 5 and 20 March, 2 March
    // opens on 5 March. `std::clamp` requires that `minimum` does not come after `maximum`.
    calendrier->setSelectedDate(std::clamp(jour, minimum, maximum));
    v->addWidget(calendrier);
    auto* erreur = new QLabel;
    erreur->setObjectName(QStringLiteral("statistics-date-picker-error"));
    erreur->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgb(ModuleTheme::error).name()));
    erreur->setWordWrap(true);
    erreur->hide();
    v->addWidget(erreur);
    auto* boutons = new QHBoxLayout;
    boutons->addStretch(1);
    auto* annuler = new QPushButton(Page::selon("Annuler", "Cancel"));
    annuler->setObjectName(QStringLiteral("statistics-date-picker-cancel"));
    annuler->setAccessibleName(annuler->text());
    auto* valider = new QPushButton(Page::selon("Valider", "Confirm"));
    valider->setObjectName(QStringLiteral("statistics-date-picker-confirm"));
    valider->setAccessibleName(valider->text());
    valider->setDefault(true);
    boutons->addWidget(annuler);
    boutons->addWidget(valider);
    v->addLayout(boutons);
    QObject::connect(annuler, &QPushButton::clicked, dialogue, &QDialog::reject);
    QObject::connect(valider, &QPushButton::clicked, dialogue,
                     [dialogue, calendrier, erreur, minimum, refus, valide = std::move(valide)] {
                         const QDate choisi = calendrier->selectedDate();
                         // A refusal leaves the dialogue open with the message under the calendar,
                         // so that another day can be picked.
                         if (!choisi.isValid() || choisi < minimum) {
                             erreur->setText(refus);
                             erreur->show();
                             return;
                         }
                         // Closing comes first, so that a picker opened by `valide` does not stack
                         // over this one. The deletion waits for the event loop, which keeps this
                         // lambda and its captures alive during the call.
                         dialogue->accept();
                         valide(choisi);
                     });
    dialogue->open();
    return dialogue;
}

QDialog* ChoixPlageDates::demander(QWidget* parent, const QDate& debut, const QDate& fin,
                                   const QDate& aujourdHui, Choisi choisi) {
    const QDate premier(2000, 1, 1);
    // The callbacks run after this function has returned, when the parent may be gone; the guarded
    // pointer then reads null and the sequence stops.
    QPointer<QWidget> vivant(parent);
    return picker(parent, Page::selon("Date de début", "Start date"), debut, premier, aujourdHui, QString(),
                  [vivant, fin, aujourdHui, choisi = std::move(choisi)](const QDate& jourDebut) {
                      if (!vivant) {
                          return;
                      }
                      // An end before the new start is raised to it: with a former end of 10 March
                      // and a new start of 15 March, the picker opens on 15 March.
                      picker(vivant, Page::selon("Date de fin", "End date"),
                             fin < jourDebut ? jourDebut : fin, jourDebut, aujourdHui,
                             Page::selon("La date de fin doit suivre la date de début.",
                                         "The end date must follow the start date."),
                             [vivant, jourDebut, choisi](const QDate& jourFin) {
                                 if (vivant) {
                                     choisi(jourDebut, jourFin);
                                 }
                             });
                  });
}

} // namespace zelvan
