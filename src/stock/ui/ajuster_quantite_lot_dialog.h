#pragma once

#include "stock/lot.h"

#include "ui/forms/form_dialog.h"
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
class AjusterQuantiteLotDialog : public FormDialog {
    Q_OBJECT
public:
    explicit AjusterQuantiteLotDialog(const Lot& lot, QWidget* parent = nullptr);

    // The "Ajuster" button: closes with a result when both fields are accepted.
    void valider() override;
    std::optional<AjustementLotSaisi> resultat() const { return m_resultat; }

    TextField* champQuantite() const { return m_quantite; }
    TextField* champMotif() const { return m_motif; }
    ZelvanButton* boutonAjuster() const { return boutonConfirmer(); }

    // The quantity as the field first shows it: "3", "2.5".
    static QString texteInitial(double quantite);

private:
    TextField* m_quantite;
    TextField* m_motif;
    std::optional<AjustementLotSaisi> m_resultat;
};

} // namespace zelvan
