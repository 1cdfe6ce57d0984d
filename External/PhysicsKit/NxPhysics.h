// The physics kit: rigid bodies, shapes, joints, materials, ray casts, contact and
// trigger reports, mesh cooking and character controllers, with the interface the
// engine's physics layer calls. Include this header; the others are its parts.
//
// The simulation underneath is the Bullet library: one discrete dynamics world per
// scene, stepped on the calling thread. What follows is where this kit does less
// than, or differs from, what its interface suggests, and why.
//
// Threads and timing
// - Everything runs on the calling thread. NX_SF_SIMULATE_SEPARATE_THREAD is
//   accepted and ignored; simulate() performs the step, fetchResults() delivers its
//   reports, checkResults() is always true. Not for use from several threads at once.
// - NX_TIMESTEP_VARIABLE: one step of exactly the time given. NX_TIMESTEP_FIXED:
//   steps of maxTimestep, at most maxIter per call; time beyond that is dropped, the
//   remainder below one step is kept for the next call.
//
// Materials and contacts
// - Bullet knows one friction coefficient per contact. The kit chooses it for every
//   contact point every step: static friction while the surfaces' speed along each
//   other at the point is below 5 mm/s, dynamic friction above.
// - Anisotropic friction (NX_MF_ANISOTROPIC, dirOfAnisotropy, the *FrictionV values)
//   is kept in the material but not applied: friction is isotropic.
// - When the two materials ask for different combine modes the larger value wins
//   (average < min < multiply < max).
// - NX_SKIN_WIDTH is kept and read back but changes nothing: Bullet keeps resting
//   shapes at (nearly) zero penetration. Shapes' own skinWidth and mass are unused.
// - Penetration is corrected apart from the velocities (split impulses), so sinking
//   into the ground during a step adds nothing to a bounce. NX_BOUNCE_THRESHOLD is
//   Bullet's restitution velocity threshold.
// - Convex hulls collide with a 4 mm rounding; ray casts see the exact hull.
// - Triangle-mesh shapes collide from both sides; on dynamic bodies they meet only
//   non-mesh shapes (Bullet has no mesh-mesh contacts). NX_SWEPT_SHAPE capsules
//   collide as ordinary capsules. Mesh shape flags and paging are kept, unused.
//
// Bodies
// - Bullet has one solver iteration count per world: each step uses the largest
//   count among the awake bodies; a joint uses the larger count of its two bodies.
// - Damping d scales the velocity by 1 / (1 + d dt) every step.
// - A body falls asleep after NX_SLEEP_INTERVAL seconds below its sleep velocities;
//   this sets Bullet's process-wide deactivation time. wakeUp(t) asks for t more
//   seconds of calm. Sleeping is per island of touching bodies, as Bullet does it.
//   Teleports (setGlobal*) do not wake a body; changing an actor's shapes, and moving
//   or changing a static actor, wake the bodies touching it.
// - The maximum angular velocity is enforced after each step.
// - Kinematic targets (moveGlobal*) are reached during the next step, with the
//   velocity that leads there. Kinematic and static actors do not meet each other.
// - With NX_CONTINUOUS_CD, a body whose shapes carry CCD skeletons gets Bullet's
//   swept-sphere continuous collision, the sphere fitting inside its smallest
//   skeleton, against every shape (NX_SF_DYNAMIC_DYNAMIC_CCD is not needed);
//   NX_CCD_EPSILON is kept, unused.
//
// Reports
// - Contacts and triggers are read from Bullet's contact manifolds after each step.
//   A step's collision phase runs on the poses the step starts from (kinematic
//   targets already applied), so a report tells what the step's solver dealt with:
//   a falling body's first touch is reported in the step that stopped it.
// - A pair touches when one of its contact points has a separation <= 0 or carried
//   an impulse in the step. Touch is reported in the start step too. Pairs that sleep
//   keep reporting touch with their last forces.
// - The contact stream holds one shape pair with one patch per Bullet manifold; the
//   patch normal is the mean of its points' normals; a point lies midway between the
//   two surfaces. Force sums act on actors[0]; actors come in creation order.
// - A trigger overlaps a shape when they interpenetrate. Stay is reported from the
//   step after enter. Triggers and their partners need one dynamic actor (kinematic
//   counts); two triggers never meet.
// - Releasing an actor or shape ends its pairs without end-of-touch or leave reports.
//   Released during the reports, it stays readable until they are over and is
//   flagged (isDeletedActor, NX_CONTACT_SHAPE*_DELETED) in the reports that follow.
//
// Joints
// - Revolute: Bullet's hinge. The spring is a torque of ours applied before each
//   step; as an explicit spring it is stable only up to a stiffness of I / (4 dt^2)
//   and a damping of I / (2 dt) (I: the joint's inertia about its axis), and stiffer
//   springs act as stiff as that. The limits' restitution is the hinge's limit
//   bounce; hardness is kept, unused. The motor's force limit becomes an impulse
//   limit per step; free spin lets go of the motor while the joint is faster.
// - D6: Bullet's six-axis spring constraint. A limited linear motion is limited to
//   [-value, value] along its own axis (a box, not the sphere of one radius); the two
//   swing limits act per axis (not an elliptic cone), and swing 1 stays below 90
//   degrees. Soft limits (their spring and damping) are hard limits with their
//   restitution. The slerp drive acts as three axis drives with its parameters.
//   Position drives have no force limit (it limits the velocity drives). Projection is
//   not done.
// - Distance: a constraint of ours along the line between the anchors. With the
//   spring enabled the enabled limits turn soft: outside the band the spring and
//   damper pull back (explicitly); the spring's target value is unused.
// - Breaking: after each step the force and torque (about the anchor) the joint
//   applied to actor 0's body are compared with the limits; the notify gets the force,
//   or the torque when the torque broke it, and the joint is released when it
//   returns true.
// - Joined actors do not collide unless NX_JF_COLLISION_ENABLED is set.
//
// Ray casts and wheels
// - Rays that start inside a shape do not hit it. Triangle meshes are hit from the
//   front only. Wheel shapes are never hit. Groups masks and caches are ignored.
// - Wheels are ray-cast wheels of ours: spring and damper along the wheel's axis,
//   tire forces that hold the contact point sideways and pass motor and brake torques
//   through the longitudinal function's extremum. Tire forces do not grow with the
//   load, wheels do not spin against the ground (longitudinal slip is 0), and the
//   inverse wheel mass and wheel flags are kept, unused.
//
// Character controllers
// - Our own sweep-and-slide on Bullet's capsule sweeps: an up pass (the upward
//   motion plus the step offset), a side pass that slides along walls and up walkable
//   faces, and a down pass (the downward motion plus the step taken back). A step
//   counts only when it lands on a face within the slope limit or on an edge no
//   higher than the step offset; otherwise the move is made again without stepping.
// - The up axis is Y only; the climbing mode is kept, one behaviour serves both.
//   Hit reports' actions are not acted on: controllers push nothing. The capsule
//   actor follows each move as a kinematic target, so bodies and ray casts see the
//   new position after the next step. The filtered position smooths only the
//   vertical motion.
//
// Cooking, memory and the SDK
// - The cooked format is this kit's own (signature, version, data, checksum). Convex
//   cooking always builds the hull from the points; given triangles and the flip flag
//   are not needed for it.
// - The caller's allocator serves the kit's own objects; Bullet's bodies, shapes and
//   buffers and the kit's containers use the C++ heap.
// - Parameters not listed in NxParameter act on nothing; the SDK description's words
//   are kept, unused. Several SDKs may exist at once; Bullet's global hooks that the
//   kit installs (per-contact materials, group filtering inside compounds, the
//   deactivation time) are process-wide.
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
