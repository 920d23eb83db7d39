#pragma once

#include "purchase_documents/ui/liste_documents_achat_page.h"

#include <optional>

namespace zelvan {

class BonsReceptionModele;
class FilterChips;

// The goods receipts of the active establishment, newest first, searched by reference,
// supplier or order and filtered by status. Only the newest load's answer is shown.
class BonsReceptionFournisseursPage : public ListeDocumentsAchatPage {
    Q_OBJECT
public:
    explicit BonsReceptionFournisseursPage(ServicesPagesDocumentsAchat services, QWidget* parent = nullptr);

    void charger() override;
    void ouvrirNouveau() override;
    void ouvrirDetail(int ligne) override;

    BonsReceptionModele* modele() const { return m_modele; }
    FilterChips* statuts() const { return m_statuts; }

protected:
    void retranslate() override;

private:
    void afficher() override;

    std::optional<QString> m_statut;
    BonsReceptionModele* m_modele;
    FilterChips* m_statuts;
};

} // namespace zelvan
