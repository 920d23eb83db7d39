#pragma once

namespace zelvan {

// The waits of the print engine, in milliseconds; the tests shorten them.
struct DelaisImpression {
    // The engine's bound on a connection, and the network connector's own time-out.
    int connexion = 10000;
    int connexionReseau = 8000;
    // A whole-stream send, or one Bluetooth block, counted from the last byte the printer took.
    int envoi = 15000;
    int deconnexion = 3000;
    // Bluetooth printers: the pause between two blocks and before the disconnection.
    int pauseEntreBlocs = 35;
    int pauseAvantDeconnexionBluetooth = 800;
    // Discovery ends after this long without a new device, or at `appareilsMax` devices.
    int silenceRecherche = 8000;
    int appareilsMax = 30;
};

} // namespace zelvan
