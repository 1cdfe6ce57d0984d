/*
 * Writes each location or failure reported to the delegate into one record shared by the whole
 * process.
 */
#include "PlatformDependent/iPhonePlayer/LocationServiceDelegate.h"

LocationServiceState& GetLocationServiceState()
{
    // Made on the first call; its defaults hold until a report arrives.
    static LocationServiceState s_State;
    return s_State;
}

void LocationServiceDelegate::DidUpdateToLocation(LocationManager&, const Location& newLocation, const Location&)
{
    LocationServiceState& state = GetLocationServiceState();
    // A new location also ends an earlier failed state.
    state.status = LocationServiceState::kRunning;
    state.latitude = static_cast<float>(newLocation.latitude);
    state.longitude = static_cast<float>(newLocation.longitude);
    state.altitude = static_cast<float>(newLocation.altitude);
    state.horizontalAccuracy = static_cast<float>(newLocation.horizontalAccuracy);
    state.verticalAccuracy = static_cast<float>(newLocation.verticalAccuracy);
    state.timestamp = newLocation.timestamp;
}

void LocationServiceDelegate::DidFailWithError(LocationManager&, int)
{
    // If no location ever came, the coordinates are still their initial zeros.
    GetLocationServiceState().status = LocationServiceState::kFailed;
}
