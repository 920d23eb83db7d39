#pragma once

#include "ui/forms/form_dialog.h"

#include <QDate>
#include <optional>

namespace zelvan {

class ChampDate;
class ChampMultiligne;
class ZelvanButton;

// The due date and the note of a receivable: a day between 2000-01-01 and 2200-01-01 or no
// date at all ("Sans échéance" clears it and leaves the dialog open), and the note.
// "Enregistrer" closes with both; "Fermer" changes nothing.
class DialogueEcheanceCreance : public FormDialog {
    Q_OBJECT
public:
    DialogueEcheanceCreance(const std::optional<QDate>& echeance, const QString& observation,
                            QWidget* parent = nullptr);

    std::optional<QDate> echeance() const;
    QString observation() const;
    ChampDate* champDate() const { return m_date; }
    ChampMultiligne* champObservation() const { return m_observation; }
    ZelvanButton* boutonSansEcheance() const { return m_sansEcheance; }

    void valider() override { accept(); }

private:
    ChampDate* m_date;
    ChampMultiligne* m_observation;
    ZelvanButton* m_sansEcheance;
};

} // namespace zelvan
