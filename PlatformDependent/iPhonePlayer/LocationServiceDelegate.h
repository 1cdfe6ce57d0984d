#pragma once

// The location service's delegate: it keeps the last location the platform's
// location manager reported, or that it failed. Nothing in the player makes a
// location manager with it; the record and the delegate are the whole
// service. Main thread only.

#include "Platform/App/Location.h"

struct LocationServiceState
{
    enum Status
    {
        kStopped = 0,
        kRunning = 2,
        kFailed = 3,
    };

    int status = kStopped;
    float desiredAccuracy = static_cast<float>(kLocationAccuracyKilometer); // metres
    float distanceFilter = 500.0f;                                          // metres
    float latitude = 0.0f;
    float longitude = 0.0f;
    float altitude = 0.0f;
    float horizontalAccuracy = 0.0f;
    float verticalAccuracy = 0.0f;
    double timestamp = 0.0; // seconds since 1970
};

// The process's record.
LocationServiceState& GetLocationServiceState();

class LocationServiceDelegate : public LocationManagerDelegate
{
public:
    // Running, with the new location's coordinates, altitude, accuracies and time.
    void DidUpdateToLocation(LocationManager& manager, const Location& newLocation, const Location& oldLocation) override;
    // Failed; the last location stays.
    void DidFailWithError(LocationManager& manager, int error) override;
};
