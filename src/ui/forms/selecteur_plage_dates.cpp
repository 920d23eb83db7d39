/*
 * Fills a form dialog with two date fields that share the same bounds, plus a hidden error line.
 * The captions are taken from the active language once, at construction. Validation reads both
 * fields through debut() and fin() and accepts the dialog only when both dates exist and are in
 * order; otherwise the dialog stays open with the message shown.
 */
#include "ui/forms/selecteur_plage_dates.h"

#include "core/langue_active.h"
#include "ui/forms/champ_date.h"

#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

namespace zelvan {

SelecteurPlageDates::SelecteurPlageDates(const QDate& debut, const QDate& fin, const QDate& premier,
                                         const QDate& dernier, QWidget* parent)
    : FormDialog(QStringLiteral("date-range-dialog"),
                 LangueActive::selon("Sélectionner une période", "Select a period"), 360, parent),
      m_debut(new ChampDate(false)), m_fin(new ChampDate(false)), m_erreur(new QLabel) {
    const struct {
        ChampDate* champ;
        const char* nom;
        const char* fr;
        const char* en;
        QDate jour;
    } champs[] = {{m_debut, "date-range-start", "Date de début", "Start date", debut},
                  {m_fin, "date-range-end", "Date de fin", "End date", fin}};
    for (const auto& c : champs) {
        c.champ->setObjectName(QString::fromLatin1(c.nom));
        c.champ->setLibelle(LangueActive::selon(c.fr, c.en));
        c.champ->setPlage(premier, dernier);
        // std::clamp needs premier <= dernier. With bounds of 1 and 31 March, a start of 20
        // February is shown as 1 March.
        c.champ->setDate(std::clamp(c.jour, premier, dernier));
        c.champ->activerCalendrier(LangueActive::selon(c.fr, c.en));
        corps()->addWidget(c.champ);
    }
    m_erreur->setObjectName(QStringLiteral("date-range-error"));
    m_erreur->setTextFormat(Qt::PlainText);
    m_erreur->setWordWrap(true);
    m_erreur->setStyleSheet(QStringLiteral("color: #C62828;"));
    m_erreur->hide();
    corps()->addWidget(m_erreur);
    setBoutons(QStringLiteral("date-range-cancel"), LangueActive::selon("Annuler", "Cancel"),
               QStringLiteral("date-range-apply"), LangueActive::selon("Appliquer", "Apply"));
}

// A field without a date gives an invalid QDate, which valider tests for.
QDate SelecteurPlageDates::debut() const {
    return m_debut->date().value_or(QDate());
}

QDate SelecteurPlageDates::fin() const {
    return m_fin->date().value_or(QDate());
}

void SelecteurPlageDates::valider() {
    // Validity is tested first because an invalid start sorts before any real date and would pass
    // the order test. Equal dates are accepted, as a range of one day.
    if (!debut().isValid() || !fin().isValid() || fin() < debut()) {
        m_erreur->setText(
            LangueActive::selon("La date de fin doit être postérieure ou égale à la date de début.",
                                "The end date must be on or after the start date."));
        m_erreur->show();
        return;
    }
    accept();
}

} // namespace zelvan
