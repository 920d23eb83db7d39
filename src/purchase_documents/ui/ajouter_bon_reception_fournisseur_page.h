#pragma once

#include "purchase_documents/bon_reception_fournisseur.h"
#include "purchase_documents/lignes_documents_achat.h"
#include "purchase_documents/ui/formulaire_document_achat_page.h"
#include "ui/forms/primary_button.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <optional>

namespace zelvan {

class Card;
class ChampDate;
class StyledLabel;

// The goods-receipt form: a draft for what remains of an order, a direct receipt for a
// supplier, or the edit of a draft. A line of the order is received by the quantity typed
// on it (0 leaves it out); a line of a product that follows lots takes its lot there too.
class AjouterBonReceptionFournisseurPage : public FormulaireDocumentAchatPage {
    Q_OBJECT
public:
    AjouterBonReceptionFournisseurPage(ServicesPagesDocumentsAchat services, std::optional<qint64> commandeId,
                                       std::optional<qint64> bonId, QWidget* parent = nullptr);
    ~AjouterBonReceptionFournisseurPage() override;

    void charger() override;
    void ajouter();
    void enregistrer() override;
    void retirer(int index);
    // The lines to save, or the message that refuses the form (thrown as a state error).
    QList<BonReceptionFournisseurLigne> lignesAEnregistrer() const;

    QList<BonReceptionFournisseurLigne> lignes() const { return m_lignes.lignesReception(); }
    QWidget* sectionLibre() const { return m_sectionLibre; }
    TextField* champLot() const { return m_lot; }
    ChampDate* champExpiration() const { return m_expiration; }
    Card* carteInformation() const { return m_information; }
    // The fields of the line of order line `commandeLigneId`; null when it has none.
    TextField* champQuantiteLigne(qint64 commandeLigneId) const;
    TextField* champLotLigne(qint64 commandeLigneId) const;
    ChampDate* champExpirationLigne(qint64 commandeLigneId) const;
    PrimaryButton* boutonEnregistrer() const { return static_cast<PrimaryButton*>(m_enregistrer); }

    static QString messageQuantiteInvalide(const QString& nom) {
        return QStringLiteral("La quantité à recevoir pour %1 est invalide.").arg(nom);
    }
    static QString messageDepasse(const QString& nom, double restant) {
        return LignesBonReception::messageDepasse(nom, restant);
    }
    static QString messageAucuneQuantite() {
        return QStringLiteral("Au moins une ligne doit avoir une quantité à recevoir strictement positive.");
    }

protected:
    void retranslate() override;

private:
    struct Chargement;
    // What the user typed on a line of the order, kept by the order line's id so that a
    // redraw of the lines loses nothing.
    struct SaisieLigne {
        QString quantite;
        QString lot;
        std::optional<QDate> expiration;
    };
    void appliquer(const Chargement& chargement);
    void afficherLignes();
    void majEtat() override;
    bool suitLesLots(qint64 produitId) const;

    std::optional<qint64> m_commandeId;
    std::optional<qint64> m_bonId;
    LignesBonReception m_lignes;
    QHash<qint64, SaisieLigne> m_saisies;

    QWidget* m_sectionLibre;
    TextField* m_lot;
    ChampDate* m_expiration;
    Card* m_information;
    StyledLabel* m_texteInformation;
    QHash<qint64, TextField*> m_champsQuantite;
    QHash<qint64, TextField*> m_champsLot;
    QHash<qint64, ChampDate*> m_champsExpiration;
};

} // namespace zelvan
