#pragma once

#include "ui/forms/form_dialog.h"

#include <QDate>
#include <optional>

namespace zelvan {

class ChampDate;
class TextField;

// The period of the document list: two days of the kit's date field, from 1 January 2020
// to 1 January five years ahead. It closes with a range only when both days are set and in
// order.
class DialoguePeriodeDocuments : public FormDialog {
    Q_OBJECT
public:
    DialoguePeriodeDocuments(const QDate& aujourdhui, std::optional<std::pair<QDate, QDate>> initiale,
                             QWidget* parent = nullptr);

    void valider() override;
    std::optional<std::pair<QDate, QDate>> periode() const { return m_periode; }
    ChampDate* champDebut() const { return m_debut; }
    ChampDate* champFin() const { return m_fin; }

private:
    void majBouton();

    ChampDate* m_debut;
    ChampDate* m_fin;
    std::optional<std::pair<QDate, QDate>> m_periode;
};

// What the deposit dialog hands back: an amount above zero, the trimmed mode and note.
struct SaisieAcompte {
    double montant = 0.0;
    QString mode;
    QString note;
};

// A deposit on a document. "Enregistrer" is enabled only while the amount reads as a number
// above zero (a comma read as a point) and the mode is not blank; the mode starts as cash.
class DialogueAcompte : public FormDialog {
    Q_OBJECT
public:
    explicit DialogueAcompte(QWidget* parent = nullptr);

    void valider() override;
    std::optional<SaisieAcompte> saisie() const { return m_saisie; }
    // The entry the fields read as now, or nothing when it cannot be saved.
    std::optional<SaisieAcompte> lecture() const;
    TextField* champMontant() const { return m_montant; }
    TextField* champMode() const { return m_mode; }
    TextField* champNote() const { return m_note; }

private:
    void majBouton();

    TextField* m_montant;
    TextField* m_mode;
    TextField* m_note;
    std::optional<SaisieAcompte> m_saisie;
};

} // namespace zelvan
