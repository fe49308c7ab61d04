// Cameras: a view that has one derives from ICameraProvider.
#pragma once

#include <lumocore/LumoCoreExport.h>

namespace LumoCore {

class LUMOCORE_API ACamera {
public:
    struct Vector {
        double x = 0, y = 0, z = 0;
    };
    ACamera();
    virtual ~ACamera();
    // Looks at the box from an oblique direction (from the front right and above, with z up),
    // its projected bounds centred and filling 85% of the field's larger side (a square
    // field). A box of no size gets a field of 1.
    void FitTo(const Vector& min, const Vector& max);
    Vector position{0, 0, 10};
    Vector target{0, 0, 0};
    Vector up{0, 1, 0};
    double fieldWidth = 2;
    double fieldHeight = 2;
};

class LUMOCORE_API ICameraProvider {
public:
    virtual ~ICameraProvider();
    virtual ACamera* GetCamera() = 0;
};

} // namespace LumoCore
