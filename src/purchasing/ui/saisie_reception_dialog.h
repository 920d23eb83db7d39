#pragma once

#include "catalogue/gs1_scan_result.h"
#include "catalogue/produit.h"
#include "purchasing/ligne_panier_achat.h"
#include "stock/lot.h"
#include "ui/forms/form_dialog.h"

#include <QDate>
#include <QList>
#include <optional>

class QFrame;
class QLabel;

namespace zelvan {

class ChampDate;
class ResponsiveRow;
class SwitchRow;
class TextField;

// What the line dialog of the quick receipt answers.
struct SaisieReception {
    double quantite = 0;
    double prixAchat = 0;
    QString numeroLot; // trimmed
    std::optional<QDate> datePeremption;
};

// The line of one received product: the quantity, the unit purchase price and, for a
// lot-tracked product, the lot number and the expiry date, prefilled from the edited line
// or from a scanned GS1 reading. It refuses what no purchase line can hold (a quantity that
// is not a whole number of half units, a half on a product bought in whole units) under the
// quantity field, and holds a past expiry date until it is accepted, changed or cleared.
class SaisieReceptionDialog : public FormDialog {
    Q_OBJECT
public:
    static constexpr int largeurChampsCoteACote = 340;

    SaisieReceptionDialog(const Produit& produit, const std::optional<LignePanierAchat>& ligne,
                          const std::optional<Gs1ScanResult>& gs1, const QList<Lot>& lots,
                          const std::optional<QString>& fournisseurNom, const QDate& aujourdhui,
                          QWidget* parent = nullptr);

    void valider() override;
    const std::optional<SaisieReception>& resultat() const { return m_resultat; }

    // The expiry row's picker: the current date or, without one, 30 days from today.
    void choisirPeremption();
    void setPeremption(const std::optional<QDate>& date);
    std::optional<QDate> peremption() const { return m_peremption; }
    // The first lot whose number equals the typed one, trimmed and without regard to case.
    std::optional<Lot> lotExistant() const;
    bool perimee() const;

    TextField* champQuantite() const { return m_quantite; }
    TextField* champPrix() const { return m_prix; }
    TextField* champLot() const { return m_lot; }
    ChampDate* champPeremption() const { return m_champPeremption; }
    QLabel* noteLotExistant() const { return m_noteLot; }
    QFrame* avertissementPeremption() const { return m_avertissement; }
    SwitchRow* accepterPeremption() const { return m_accepter; }
    ResponsiveRow* rangeeChamps() const { return m_rangee; }

private:
    void maj();

    Produit m_produit;
    QList<Lot> m_lots;
    QDate m_aujourdhui;
    std::optional<QDate> m_peremption;
    std::optional<SaisieReception> m_resultat;

    ResponsiveRow* m_rangee = nullptr;
    TextField* m_quantite = nullptr;
    TextField* m_prix = nullptr;
    TextField* m_lot = nullptr;
    ChampDate* m_champPeremption = nullptr;
    QLabel* m_noteLot = nullptr;
    QFrame* m_avertissement = nullptr;
    SwitchRow* m_accepter = nullptr;
};

} // namespace zelvan
