/*
 * Builds a modal calendar dialog and sends one answer back through a callback. The dialog is shown
 * without blocking, so the caller gets its pointer first and the answer later, from the event
 * loop. The validate button and the dialog's finished signal share one callback holder: whichever
 * empties it first answers, and the other finds nothing to call.
 */
#include "purchasing/ui/choix_date_achat.h"

#include "ui/forms/outlined_button.h"
#include "ui/forms/primary_button.h"
#include "ui/page.h"
#include "ui/theme/styled_label.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <memory>

namespace zelvan {

QDialog* ouvrirChoixDateAchat(QWidget* depuis, const QString& titre, const QDate& initiale,
                              const QDate& minimum, const QDate& maximum,
                              std::function<void(std::optional<QDate>)> choix) {
    auto* dialogue = new QDialog(depuis);
    dialogue->setObjectName(QStringLiteral("purchase-date-picker"));
    dialogue->setAttribute(Qt::WA_DeleteOnClose);
    dialogue->setModal(true);
    dialogue->setWindowTitle(titre);
    auto* v = new QVBoxLayout(dialogue);
    v->setContentsMargins(16, 16, 16, 16);
    auto* entete = new StyledLabel(titre);
    entete->setTaille(12.5, QFont::DemiBold);
    v->addWidget(entete);
    auto* calendrier = new QCalendarWidget;
    calendrier->setObjectName(QStringLiteral("purchase-date-picker-calendar"));
    calendrier->setAccessibleName(titre);
    calendrier->setGridVisible(false);
    // The range is set before the selected day because QCalendarWidget clamps the selection to the
    // range in force.
    calendrier->setDateRange(minimum, maximum);
    calendrier->setSelectedDate(initiale);
    v->addWidget(calendrier);
    auto* boutons = new QHBoxLayout;
    boutons->addStretch(1);
    auto* annuler = new OutlinedButton(Page::selon("Annuler", "Cancel"));
    annuler->setObjectName(QStringLiteral("purchase-date-picker-cancel"));
    annuler->setAccessibleName(annuler->text());
    auto* valider = new PrimaryButton(Page::selon("Valider", "Validate"));
    valider->setObjectName(QStringLiteral("purchase-date-picker-ok"));
    valider->setAccessibleName(valider->text());
    boutons->addWidget(annuler);
    boutons->addWidget(valider);
    v->addLayout(boutons);
    // The answer is given once, whichever way the picker closes.
    auto reponse = std::make_shared<std::function<void(std::optional<QDate>)>>(std::move(choix));
    QObject::connect(annuler, &QPushButton::clicked, dialogue, &QDialog::reject);
    QObject::connect(valider, &QPushButton::clicked, dialogue, [dialogue, calendrier, reponse] {
        // Emptying the holder before the call matters because accept() below emits finished, which
        // would otherwise answer a second time with no date.
        if (auto r = std::exchange(*reponse, {})) {
            r(calendrier->selectedDate());
        }
        dialogue->accept();
    });
    QObject::connect(dialogue, &QDialog::finished, dialogue, [reponse] {
        if (auto r = std::exchange(*reponse, {})) {
            r(std::nullopt);
        }
    });
    // open() returns at once, and WA_DeleteOnClose destroys the dialog when it closes, so the
    // returned pointer must not be kept beyond that.
    dialogue->open();
    return dialogue;
}

} // namespace zelvan
