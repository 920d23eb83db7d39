#pragma once

#include "purchase_documents/bon_achat_fournisseur.h"
#include "purchase_documents/lignes_documents_achat.h"
#include "purchase_documents/ui/formulaire_document_achat_page.h"

#include <QList>
#include <optional>

namespace zelvan {

class Card;
class ChampDate;
class StyledLabel;

// How a bill form is opened: an edit of a draft, a bill from receipts (which win over an
// order), from an order, or a direct bill when nothing is given.
struct OrigineBonAchat {
    std::optional<qint64> bonId;
    QList<qint64> receptionIds;
    std::optional<qint64> commandeId;
};

// The draft of a purchase bill, written directly, from an order's lines or from the
// billable lines of goods receipts, or edited. It saves drafts only and closes with true.
class AjouterBonAchatFournisseurPage : public FormulaireDocumentAchatPage {
    Q_OBJECT
public:
    AjouterBonAchatFournisseurPage(ServicesPagesDocumentsAchat services, OrigineBonAchat origine,
                                   QWidget* parent = nullptr);
    ~AjouterBonAchatFournisseurPage() override;

    void charger() override;
    void choisirFournisseur(qint64 fournisseurId);
    void ajouterLigne();
    void retirerLigne(int index);
    void enregistrer() override;
    // The lines the save would send; a state error for a quantity that cannot be billed.
    QList<BonAchatFournisseurLigne> lignesAEnregistrer() const;

    const QString& origine() const { return m_origine; }
    std::optional<qint64> fournisseurId() const { return m_fournisseurId; }
    QList<BonAchatFournisseurLigne> lignes() const { return m_lignes.lignesBon(); }
    const QList<LigneReceptionFacturable>& lignesFacturables() const { return m_facturables; }
    // The quantity fields of the shown receipt lines, in list order.
    QList<TextField*> champsFacturables() const;
    SelectField* choixFournisseur() const { return m_fournisseur; }
    TextField* champRemiseLigne() const { return m_remiseLigne; }
    TextField* champRemiseGlobale() const { return m_remiseGlobale; }
    ChampDate* champEcheance() const { return m_echeance; }
    ZelvanButton* boutonEnregistrer() const { return m_enregistrer; }
    Card* information() const { return m_information; }
    QWidget* sectionDirecte() const { return m_sectionDirecte; }

    static QString messageLigneInvalide() {
        return QStringLiteral("Produit, quantité, prix ou remise invalide.");
    }
    static QString messageAucuneQuantite() {
        return QStringLiteral("Au moins une ligne doit avoir une quantité positive.");
    }
    static QString messageQuantiteInvalide(const QString& nom) {
        return QStringLiteral("Quantité invalide pour %1.").arg(nom);
    }
    static QString messageDepasse(const QString& nom) { return LignesBonAchat::messageDepasse(nom); }

protected:
    void retranslate() override;

private:
    struct Chargement;
    void appliquer(const Chargement& c);
    void afficherLignes();
    void majEtat() override;
    // The directory's record of the bill's supplier.
    std::optional<Fournisseur> fournisseurDuBon() const;

    OrigineBonAchat m_entree;
    QString m_origine = BonAchatFournisseur::origineDirecte();
    std::optional<qint64> m_commandeId;
    std::optional<qint64> m_fournisseurId;
    LignesBonAchat m_lignes;
    QList<LigneReceptionFacturable> m_facturables;
    QList<TextField*> m_champsFacturables;
    std::optional<BonAchatFournisseur> m_bonEdite;

    Card* m_information;
    StyledLabel* m_texteInformation;
    QWidget* m_sectionDirecte;
    TextField* m_remiseLigne;
    TextField* m_remiseGlobale;
    ChampDate* m_echeance;
};

} // namespace zelvan
