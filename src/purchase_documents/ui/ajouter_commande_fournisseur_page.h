#pragma once

#include "purchase_documents/assistant_zelvan_preparation_reapprovisionnement.h"
#include "purchase_documents/commande_fournisseur.h"
#include "purchase_documents/lignes_documents_achat.h"
#include "purchase_documents/ui/formulaire_document_achat_page.h"
#include "ui/forms/primary_button.h"

#include <QList>
#include <optional>

namespace zelvan {

class ChampDate;

// The purchase-order form: a new draft (empty, or filled from a restocking proposal) or
// the edit of one. Closes with true once saved.
class AjouterCommandeFournisseurPage : public FormulaireDocumentAchatPage {
    Q_OBJECT
public:
    // One line of the form.
    using Ligne = LigneCommandeSaisie;

    AjouterCommandeFournisseurPage(
        ServicesPagesDocumentsAchat services, std::optional<qint64> commandeId = {},
        std::optional<AssistantZelvanPreparationReapprovisionnement> proposition = {},
        QWidget* parent = nullptr);
    ~AjouterCommandeFournisseurPage() override;

    void charger() override;
    // Adds the entry of the line fields; refuses an incomplete or inconsistent one.
    void ajouter();
    void enregistrer() override;
    void retirer(int index);

    const QList<Ligne>& lignes() const { return m_lignes.lignes(); }
    ChampDate* livraison() const { return m_livraison; }
    TextField* champRemise() const { return m_remise; }
    TextField* champRemiseGlobale() const { return m_remiseGlobale; }
    PrimaryButton* boutonEnregistrer() const { return static_cast<PrimaryButton*>(m_enregistrer); }

    static QString messageEntreeInvalide() {
        return QStringLiteral("Produit, quantité, prix ou remise invalide.");
    }

protected:
    void retranslate() override;

private:
    struct Chargement;
    void appliquer(const Chargement& chargement);
    void afficherLignes();
    void majEtat() override;

    std::optional<qint64> m_commandeId;
    std::optional<AssistantZelvanPreparationReapprovisionnement> m_proposition;
    LignesCommandeFournisseur m_lignes;

    ChampDate* m_livraison;
    TextField* m_remise;
    TextField* m_remiseGlobale;
};

} // namespace zelvan
