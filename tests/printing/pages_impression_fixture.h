#pragma once

#include "app/application_services.h"
#include "connecteur_scripte.h"
#include "fixture_impression.h"
#include "printing/services_impression.h"
#include "support/pages_de_test.h"
#include "support/services_de_test.h"

#include <QApplication>
#include <QDialog>
#include <QStackedWidget>
#include <gtest/gtest.h>
#include <memory>

namespace zelvan {
class ImprimanteFormPage;
class ImprimantesPage;
class Navigator;
} // namespace zelvan

namespace zelvan::test {

// The shared services over a fresh database, an administrator of enterprise 1 /
// establishment 1, the printing services over a scripted printer, and a window whose
// navigator holds a first route for the pages under test.
class PagesImpressionTest : public ::testing::Test {
protected:
    PagesImpressionTest();
    ~PagesImpressionTest() override;

    static QStringList droitsAdministrateur();
    void connecter(const QStringList& codes);
    void langue(const QString& code);

    ImprimantesPage* ouvrirListe();
    ImprimanteFormPage* ouvrirFormulaire(std::optional<ImprimanteConfiguree> imprimante = std::nullopt);
    QWidget* courante() const;
    // The message on the window's bar, and whether it is a success.
    QString barre() const;
    bool barreSucces() const;
    template <typename T = QDialog> static T* dialogue(const QString& nom) {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* d = qobject_cast<T*>(w); d && d->objectName() == nom && d->isVisible()) {
                return d;
            }
        }
        return nullptr;
    }
    std::optional<QString> stocke(const QString& cle);
    void stocker(const QString& cle, const QString& valeur);
    static QString cleListe() { return QStringLiteral("impression.thermique.1.1.liste"); }
    // Waits for the list page to have loaded.
    bool charge(ImprimantesPage* page);
    // Saves the window (and a dialog or menu over it) at 1024x768 and 1920x1080.
    void capturer(const QString& nom, QWidget* pardessus = nullptr);

    ServicesDeTest services;
    ApplicationServices& racine;
    std::shared_ptr<ScriptImprimante> script = std::make_shared<ScriptImprimante>();
    std::unique_ptr<ServicesImpression> impression;
    std::unique_ptr<QWidget> fenetre;
    QStackedWidget* pile = nullptr;
    Navigator* navigateur = nullptr;
    std::optional<QVariant> resultat;
};

} // namespace zelvan::test
