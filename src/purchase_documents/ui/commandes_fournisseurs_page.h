#pragma once

#include "purchase_documents/ui/liste_documents_achat_page.h"

#include <optional>

class QToolButton;

namespace zelvan {

class CommandesModele;

// The purchase orders of the active establishment, newest first, searched by reference or
// supplier. Every keystroke reloads; only the newest answer is shown.
class CommandesFournisseursPage : public ListeDocumentsAchatPage {
    Q_OBJECT
public:
    explicit CommandesFournisseursPage(ServicesPagesDocumentsAchat services, QWidget* parent = nullptr);

    void charger() override;
    void ouvrirNouveau() override;
    void ouvrirDetail(int ligne) override;

    CommandesModele* modele() const { return m_modele; }

protected:
    void retranslate() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void afficher() override;

    QToolButton* m_actualiser;
    CommandesModele* m_modele;
};

} // namespace zelvan
