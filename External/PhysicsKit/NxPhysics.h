// The physics kit: rigid bodies, shapes, joints, materials, ray casts, contact and
// trigger reports, mesh cooking and character controllers, with the interface the
// engine's physics layer calls. Everything runs on the calling thread.
//
// Backing: the Bullet physics library (one discrete dynamics world per scene, one
// step of exactly the time given per simulate). Where it cannot do what the
// interface promises, this kit does the closest honest thing:
// (deviations are listed in full below)
#pragma once

#include "External/PhysicsKit/NxActor.h"
#include "External/PhysicsKit/NxController.h"
#include "External/PhysicsKit/NxCooking.h"
#include "External/PhysicsKit/NxFoundation.h"
#include "External/PhysicsKit/NxJoint.h"
#include "External/PhysicsKit/NxMaterial.h"
#include "External/PhysicsKit/NxPhysicsSDK.h"
#include "External/PhysicsKit/NxScene.h"
#include "External/PhysicsKit/NxShape.h"
