#pragma once

#include "stock/lot.h"

#include <QDialog>
#include <optional>

namespace zelvan {

class TextField;
class ZelvanButton;

// What the quantity dialog hands back: the new available quantity and the trimmed reason.
struct AjustementLotSaisi {
    double quantite = 0;
    QString motif;
};

// Asks for the new available quantity of a lot (zero or more, in whole half units, starting
// from the lot's exact quantity) and the reason of the correction.
class AjusterQuantiteLotDialog : public QDialog {
    Q_OBJECT
public:
    explicit AjusterQuantiteLotDialog(const Lot& lot, QWidget* parent = nullptr);

    // The "Ajuster" button: closes with a result when both fields are accepted.
    void valider();
    std::optional<AjustementLotSaisi> resultat() const { return m_resultat; }

    TextField* champQuantite() const { return m_quantite; }
    TextField* champMotif() const { return m_motif; }
    ZelvanButton* boutonAjuster() const { return m_ajuster; }
    ZelvanButton* boutonAnnuler() const { return m_annuler; }

    // The quantity as the field first shows it: "3", "2.5".
    static QString texteInitial(double quantite);

private:
    TextField* m_quantite;
    TextField* m_motif;
    ZelvanButton* m_ajuster;
    ZelvanButton* m_annuler;
    std::optional<AjustementLotSaisi> m_resultat;
};

} // namespace zelvan
