#pragma once

#include "ui/page.h"

class QLabel;

namespace zelvan {

class AppSettingsService;
class Card;
class ImageView;
class LinearProgressBar;
class OutlinedButton;
class ResponsiveRow;

// The first question of a new installation, asked in both languages at once: French or
// English. Closes itself with true once the choice is saved; it cannot be left otherwise.
class LanguageOnboardingPage : public Page {
    Q_OBJECT
public:
    explicit LanguageOnboardingPage(AppSettingsService& settings, QWidget* parent = nullptr);

    bool enregistrementEnCours() const { return m_enregistrement; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void choisir(const QString& code);
    void setEnregistrement(bool enCours);
    void adapterLogo();

    AppSettingsService& m_settings;
    bool m_enregistrement = false;
    Card* m_carte;
    ImageView* m_logo;
    ResponsiveRow* m_choix;
    OutlinedButton* m_francais;
    OutlinedButton* m_anglais;
    LinearProgressBar* m_progression;
    QLabel* m_erreur;
};

} // namespace zelvan
