#pragma once

// The platform's location service: a manager that reports fixes and errors
// to its delegate. Nothing on this machine measures a position; the platform
// call DeliverFix (or DeliverError) hands the delegate what a location source
// would report.
//
// Main thread only.

// Desired accuracy of "within a kilometre", in metres.
constexpr double kLocationAccuracyKilometer = 1000.0;

struct Location
{
    double latitude = 0.0;  // degrees
    double longitude = 0.0; // degrees
    double altitude = 0.0;  // metres
    double horizontalAccuracy = -1.0; // metres; negative when unknown
    double verticalAccuracy = -1.0;
    double timestamp = 0.0; // seconds since 1970
};

class LocationManager;

class LocationManagerDelegate
{
public:
    virtual ~LocationManagerDelegate() = default;
    // oldLocation is the previous fix (all zero before the first).
    virtual void DidUpdateToLocation(LocationManager& manager, const Location& newLocation, const Location& oldLocation) = 0;
    virtual void DidFailWithError(LocationManager& manager, int error) = 0;
};

class LocationManager
{
public:
    void SetDelegate(LocationManagerDelegate* delegate) { m_Delegate = delegate; }
    LocationManagerDelegate* GetDelegate() const { return m_Delegate; }

    // A fix: the delegate is told, with the previous one.
    void DeliverFix(const Location& location);
    // A failure with the platform's error code.
    void DeliverError(int error);

private:
    LocationManagerDelegate* m_Delegate = nullptr;
    Location m_Last;
};
