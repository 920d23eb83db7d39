/*
 * Builds a form dialog that edits an optional date and a free note for a receivable, filling both
 * from the values it is given. The two fields are themselves the state: nothing is copied on
 * confirmation, and echeance() and observation() read the widgets directly. A caller therefore has
 * to read them while the dialog still exists, and use them only once it was accepted, since they
 * return unsaved edits just as well.
 */
#include "customers/ui/dialogue_echeance_creance.h"

#include "ui/forms/champ_date.h"
#include "ui/forms/champ_multiligne.h"
#include "ui/forms/zelvan_button.h"
#include "ui/page.h"

#include <QVBoxLayout>

namespace zelvan {

DialogueEcheanceCreance::DialogueEcheanceCreance(const std::optional<QDate>& echeance,
                                                 const QString& observation, QWidget* parent)
    : FormDialog(QStringLiteral("receivable-due-date-dialog"),
                 Page::selon("Modifier l’échéance", "Update due date"), 420, parent) {
    m_date = new ChampDate(false);
    m_date->setObjectName(QStringLiteral("receivable-due-date"));
    m_date->setLibelle(Page::selon("Échéance", "Due date"));
    m_date->setPlage(QDate(2000, 1, 1), QDate(2200, 1, 1));
    m_date->activerCalendrier(Page::selon("Choisir l’échéance", "Choose the due date"));
    m_date->setTexteSansDate(QStringLiteral("Aucune échéance"), QStringLiteral("No due date"));
    m_date->setDate(echeance);
    // A chosen day goes through the same setDate as the initial value and the clearing button;
    // echeance() then reads it back from the field.
    connect(m_date, &ChampDate::dateChoisie, this, [this](const QDate& jour) { m_date->setDate(jour); });
    corps()->addWidget(m_date);

    m_sansEcheance = new ZelvanButton(ZelvanButton::Genre::Texte);
    m_sansEcheance->setObjectName(QStringLiteral("receivable-due-date-none"));
    m_sansEcheance->setText(Page::selon("Sans échéance", "Without due date"));
    m_sansEcheance->setAccessibleName(m_sansEcheance->text());
    // std::nullopt is the state a receivable without a due date opens with. Only the field changes
    // here, so the choice counts once the dialog is accepted.
    connect(m_sansEcheance, &QPushButton::clicked, this, [this] { m_date->setDate(std::nullopt); });
    corps()->addWidget(m_sansEcheance, 0, Qt::AlignLeft);

    m_observation = new ChampMultiligne(3);
    m_observation->setObjectName(QStringLiteral("receivable-due-date-note"));
    m_observation->setLibelle(Page::selon("Observation", "Note"));
    m_observation->setText(observation);
    corps()->addWidget(m_observation);

    setBoutons(QStringLiteral("receivable-due-date-close"), Page::selon("Fermer", "Close"),
               QStringLiteral("receivable-due-date-save"), Page::selon("Enregistrer", "Save"));
    boutonAnnuler()->setAccessibleName(boutonAnnuler()->text());
    boutonConfirmer()->setAccessibleName(boutonConfirmer()->text());
}

std::optional<QDate> DialogueEcheanceCreance::echeance() const {
    return m_date->date();
}

QString DialogueEcheanceCreance::observation() const {
    return m_observation->text();
}

} // namespace zelvan
