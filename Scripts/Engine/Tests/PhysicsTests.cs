using System;
using QuarnTesting;

namespace QuarnEngine.Tests
{
    // The physics API as scripts reach it: collision and trigger messages with
    // their records, ray casts, layer switches, body moves and the character
    // controller.
    public class PhysicsTests
    {
        const string kRefusal = "Destroying object immediately is not permitted during physics trigger and contact callbacks. You must use Destroy instead.";

        [Test]
        public void ACollisionIsToldToBothSidesEachFromItsOwnSide()
        {
            PhysicsScene.Clear();
            // The falling body's actor is made first: it is the pair's first side.
            Rigidbody body = PhysicsScene.Body("Falling", new Vector3(0, 2, 0));
            body.gameObject.AddComponent<ImpactListener>();
            Collider fallingBox = (Collider)body.gameObject.GetComponent("BoxCollider");
            Collider floor = PhysicsScene.Box("Floor", Vector3.zero, Vector3.one);
            floor.gameObject.AddComponent<ImpactListener>();

            // The speed the box comes in with, from where its Transform was shown.
            float previous = body.transform.position.y, speed = 0;
            string[] heard = new string[0];
            for (int i = 0; i < 100 && heard.Length == 0; i++)
            {
                EngineState.PlayerFrame(0.02f);
                heard = PhysicsLog.Take();
                if (heard.Length == 0)
                {
                    speed = (previous - body.transform.position.y) / 0.02f;
                    previous = body.transform.position.y;
                }
            }
            Assert.AreEqual(new[] { "Falling OnCollisionEnter Floor", "Floor OnCollisionEnter Falling" }, heard);
            Assert.IsTrue(speed > 4, "fell for a while: " + speed);

            Collision fallingSide = PhysicsLog.collisions[0];
            Collision floorSide = PhysicsLog.collisions[1];
            // The other's velocity minus one's own: the falling box sees the
            // floor coming up at it, the floor the box coming down.
            Check.Near(new Vector3(0, speed, 0), fallingSide.relativeVelocity, 1e-3f, "the falling side");
            Check.Near(new Vector3(0, -speed, 0), floorSide.relativeVelocity, 1e-3f, "the floor's side");
            Assert.IsNull(fallingSide.rigidbody, "the floor has no body");
            Assert.AreSame(body, floorSide.rigidbody);
            Assert.AreSame(floor, fallingSide.collider);
            Assert.AreSame(fallingBox, floorSide.collider);

            Assert.IsTrue(fallingSide.contacts.Length > 0);
            Assert.AreEqual(fallingSide.contacts.Length, floorSide.contacts.Length);
            for (int i = 0; i < fallingSide.contacts.Length; i++)
            {
                ContactPoint mine = fallingSide.contacts[i], theirs = floorSide.contacts[i];
                Check.Near(Vector3.up, mine.normal, 1e-3f, "towards the falling box");
                Check.Near(-mine.normal, theirs.normal, 1e-6f, "the second side sees every normal turned");
                Check.Near(mine.point, theirs.point, 1e-6f, "the same point");
                Assert.AreEqual(0.5, mine.point.y, 0.05);
                Assert.AreSame(fallingBox, mine.thisCollider);
                Assert.AreSame(floor, mine.otherCollider);
                Assert.AreSame(floor, theirs.thisCollider);
                Assert.AreSame(fallingBox, theirs.otherCollider);
            }
            Assert.AreNotEqual(fallingSide, floorSide, "a new record for every call");

            // Only start and end of touch for these listeners, however long they touch.
            for (int i = 0; i < 5; i++)
                EngineState.PlayerFrame(0.02f);
            Assert.AreEqual(new string[0], PhysicsLog.Take());
            body.MovePosition(new Vector3(0, 5, 0));
            EngineState.PlayerFrame(0.02f);
            Assert.AreEqual(new[] { "Falling OnCollisionExit Floor", "Floor OnCollisionExit Falling" }, PhysicsLog.Take());
            PhysicsScene.Clear();
        }

        [Test]
        public void AStayHandlerHearsEveryTouchingStep()
        {
            PhysicsScene.Clear();
            Rigidbody body = PhysicsScene.Body("Box", new Vector3(0, 1.2f, 0));
            body.gameObject.AddComponent<TouchListener>();
            PhysicsScene.Box("Floor", Vector3.zero, Vector3.one);
            Assert.AreEqual(new[] { "Box OnCollisionEnter Floor", "Box OnCollisionStay Floor" }, PhysicsScene.RunUntilHeard(100));
            for (int i = 0; i < 3; i++)
            {
                EngineState.PlayerFrame(0.02f);
                Assert.AreEqual(new[] { "Box OnCollisionStay Floor" }, PhysicsLog.Take());
            }
            PhysicsScene.Clear();
        }

        [Test]
        public void ATriggerOnAChildOfABodyTellsItselfAndTheOtherSidesBody()
        {
            PhysicsScene.Clear();
            // A body carries a trigger on its child; it falls through a box
            // that sits on the child of a body resting on the floor.
            PhysicsScene.Box("Floor", Vector3.zero, new Vector3(10, 1, 10));
            Rigidbody resting = PhysicsScene.Body("Resting", new Vector3(0, 1.0f, 0));
            Object.DestroyImmediate(resting.gameObject.GetComponent("BoxCollider"));
            Collider shell = PhysicsScene.Box("Shell", new Vector3(0, 1.0f, 0), Vector3.one);
            shell.transform.parent = resting.transform;
            TriggerListener restingListener = resting.gameObject.AddComponent<TriggerListener>();
            shell.gameObject.AddComponent<TriggerListener>();

            GameObject carrier = new GameObject("Carrier");
            carrier.transform.position = new Vector3(0, 3, 0);
            carrier.AddComponent<Rigidbody>();
            Collider sensor = PhysicsScene.Box("Sensor", new Vector3(0, 3, 0), new Vector3(0.5f, 0.5f, 0.5f));
            sensor.transform.parent = carrier.transform;
            EngineState.SetIsTrigger(sensor, true);
            TriggerListener sensorListener = sensor.gameObject.AddComponent<TriggerListener>();
            carrier.AddComponent<TriggerListener>();

            GameObject spared = new GameObject("Spared"), doomed = new GameObject("Doomed");
            sensorListener.destroyAtOnce = spared;
            sensorListener.destroyLater = doomed;
            string[] entered = new string[0];
            for (int i = 0; i < 100 && entered.Length == 0; i++)
            {
                EngineState.PlayerFrame(0.02f);
                entered = PhysicsLog.Take();
            }
            // The trigger's own object hears of the other collider; the other
            // side's body hears of the trigger; neither the carrier nor the shell.
            Assert.AreEqual(new[] { "Sensor OnTriggerEnter Shell", "Resting OnTriggerEnter Sensor" }, entered);
            string[] log = EngineState.TakeLog();
            Assert.IsTrue(Scene.Logged(log, "error " + kRefusal), string.Join("\n", log));
            Assert.IsTrue(spared != null, "refused at once");
            Assert.IsTrue(doomed == null, "destroyed when the frame ended");

            EngineState.PlayerFrame(0.02f);
            Assert.AreEqual(new[] { "Sensor OnTriggerStay Shell", "Resting OnTriggerStay Sensor" }, PhysicsLog.Take(), "stay from the next step");
            string[] left = new string[0];
            for (int i = 0; i < 100 && left.Length == 0; i++)
            {
                EngineState.PlayerFrame(0.02f);
                left = Array.FindAll(PhysicsLog.Take(), line => line.Contains("Shell") || line.Contains("Resting"));
                left = Array.FindAll(left, line => !line.Contains("Stay"));
            }
            Assert.AreEqual(new[] { "Sensor OnTriggerExit Shell", "Resting OnTriggerExit Sensor" }, left);
            Assert.IsNotNull(restingListener);
            PhysicsScene.Clear();
        }

        [Test]
        public void RaycastsTakeTheirDefaultsAndNormaliseTheDirection()
        {
            PhysicsScene.Clear();
            PhysicsScene.Box("Wall", new Vector3(0, 0, 10), new Vector3(4, 4, 1));
            Collider ignored = PhysicsScene.Box("Ignored", new Vector3(0, 0, 5), Vector3.one);
            ignored.gameObject.layer = 2;
            Vector3 origin = Vector3.zero, forward = new Vector3(0, 0, 1);
            RaycastHit hit;

            // (what, hits, z of the point)
            object[][] cases = {
                new object[] { "every layer but 2, without end", Physics.Raycast(origin, forward, out hit), 9.5f, hit },
                new object[] { "a long direction is made a unit one", Physics.Raycast(origin, forward * 10, out hit, 9.6f), 9.5f, hit },
                new object[] { "too short", Physics.Raycast(origin, forward, out hit, 9.4f), 0f, hit },
                new object[] { "every layer", Physics.Raycast(origin, forward, out hit, float.PositiveInfinity, -1), 4.5f, hit },
                new object[] { "layer 2 only", Physics.Raycast(origin, forward, out hit, 100, 1 << 2), 4.5f, hit },
                new object[] { "no direction", Physics.Raycast(origin, Vector3.zero, out hit), 0f, hit },
            };
            foreach (object[] c in cases)
            {
                float z = (float)c[2];
                Assert.AreEqual(z != 0, (bool)c[1], (string)c[0]);
                if (z != 0)
                    Check.Near(new Vector3(0, 0, z), ((RaycastHit)c[3]).point, 1e-4f, (string)c[0]);
            }
            PhysicsScene.Clear();
        }

        [Test]
        public void IgnoredLayerPairsPassThroughEachOther()
        {
            PhysicsScene.Clear();
            Assert.AreEqual(-9.81, Physics.gravity.y, 1e-6);
            Collider floor = PhysicsScene.Box("Floor", Vector3.zero, new Vector3(10, 1, 10));
            floor.gameObject.layer = 9;
            // (the switch, where a box on layer 8 ends after a second)
            object[][] cases = {
                new object[] { "ignored", (Action)(() => Physics.IgnoreLayerCollision(8, 9)), true },
                new object[] { "colliding again", (Action)(() => Physics.IgnoreLayerCollision(9, 8, false)), false },
            };
            foreach (object[] c in cases)
            {
                ((Action)c[1])();
                GameObject box = new GameObject("Box");
                box.layer = 8;
                box.transform.position = new Vector3(0, 1.5f, 0);
                box.AddComponent<Rigidbody>();
                box.AddComponent("BoxCollider");
                for (int i = 0; i < 50; i++)
                    EngineState.PlayerFrame(0.02f);
                Assert.AreEqual((bool)c[2], box.transform.position.y < 0, (string)c[0] + ": " + box.transform.position.y);
                Object.DestroyImmediate(box);
            }
            Physics.IgnoreLayerCollision(32, 0);
            Assert.IsTrue(Scene.Logged(EngineState.TakeLog(), "error layer numbers must be between 0 and 32"));
            PhysicsScene.Clear();
        }

        [Test]
        public void BodiesAreMovedAndTurnedFromScripts()
        {
            PhysicsScene.Clear();
            Rigidbody body = PhysicsScene.Body("Box", new Vector3(0, 10, 0));
            body.MovePosition(new Vector3(3, 20, 5));
            Quaternion turned = Quaternion.Euler(0, 90, 0);
            body.MoveRotation(turned);
            EngineState.PlayerFrame(0.02f);
            Vector3 shown = body.transform.position;
            Check.Near(new Vector3(3, 20, 5), shown, 0.05f, "moved there, then a frame of falling");
            Assert.IsTrue(shown.y < 20);
            Check.Near(turned * Vector3.forward, body.transform.rotation * Vector3.forward, 1e-5f, "turned");

            Object.DestroyImmediate(body);
            Assert.Throws<NullReferenceException>(() => body.MovePosition(Vector3.zero), "a destroyed body");
            Assert.Throws<NullReferenceException>(() => body.MoveRotation(Quaternion.identity), "a destroyed body");
            Rigidbody none = null;
            Assert.Throws<NullReferenceException>(() => none.MovePosition(Vector3.zero), "no body");
            PhysicsScene.Clear();
        }

        [Test]
        public void ACharacterWalksAndHearsWhatItTouches()
        {
            PhysicsScene.Clear();
            PhysicsScene.Box("Floor", new Vector3(0, -0.5f, 0), new Vector3(20, 1, 20));
            PhysicsScene.Box("Wall", new Vector3(1.5f, 1, 0), new Vector3(1, 2, 4));
            GameObject walker = new GameObject("Walker");
            walker.transform.position = new Vector3(0, 1.5f, 0);
            CharacterController controller = walker.AddComponent<CharacterController>();
            controller.radius = 0.3f;
            controller.height = 1.8f;
            Assert.AreEqual(0.3f, controller.radius);
            Assert.AreEqual(1.8f, controller.height);
            controller.center = new Vector3(0, 0.9f, 0);
            walker.AddComponent<ControllerHitListener>();

            // Down onto the floor: the feet 0.9 below the centre, the skin under them.
            Assert.AreEqual(4, controller.Move(new Vector3(0, -3, 0)));
            Assert.AreEqual(0.08, walker.transform.position.y, 0.01);
            Assert.AreEqual(new[] { "Walker OnControllerColliderHit" }, PhysicsLog.Take());
            Check.Near(Vector3.up, PhysicsLog.hits[0].normal, 1e-3f, "the floor's normal");
            Assert.AreEqual(0.0, PhysicsLog.hits[0].point.y, 0.01);

            // Into the wall and down again: both shapes, once each.
            PhysicsLog.hits.Clear();
            Assert.AreEqual(1 | 4, controller.Move(new Vector3(2, -0.5f, 0)));
            Assert.AreEqual(new[] { "Walker OnControllerColliderHit", "Walker OnControllerColliderHit" }, PhysicsLog.Take());
            Check.Near(new Vector3(-1, 0, 0), PhysicsLog.hits[0].normal, 1e-3f, "the wall's normal");
            Check.Near(Vector3.up, PhysicsLog.hits[1].normal, 1e-3f, "the floor's normal");

            walker.active = false;
            Assert.AreEqual(0, controller.Move(new Vector3(0, -1, 0)), "no capsule while inactive");
            Object.DestroyImmediate(controller);
            Assert.Throws<NullReferenceException>(() => controller.Move(Vector3.zero));
            Assert.Throws<NullReferenceException>(() => controller.radius = 1);
            PhysicsScene.Clear();
        }

        [Test]
        public void EveryScriptOfACharacterHearsTheSameHit()
        {
            PhysicsScene.Clear();
            PhysicsScene.Box("Floor", new Vector3(0, -0.5f, 0), new Vector3(20, 1, 20));
            GameObject walker = new GameObject("Walker");
            walker.transform.position = new Vector3(0, 1.5f, 0);
            CharacterController controller = walker.AddComponent<CharacterController>();
            controller.radius = 0.3f;
            controller.height = 1.8f;
            controller.center = new Vector3(0, 0.9f, 0);
            walker.AddComponent<ControllerHitListener>();
            walker.AddComponent<ControllerHitListener>();

            Assert.AreEqual(4, controller.Move(new Vector3(0, -3, 0)));
            Assert.AreEqual(new[] { "Walker OnControllerColliderHit", "Walker OnControllerColliderHit" }, PhysicsLog.Take());
            Assert.AreSame(PhysicsLog.hits[0], PhysicsLog.hits[1], "one managed hit for the touch, whoever hears it");
            PhysicsScene.Clear();
        }

        [Test]
        public void AHingeThatBreaksTellsItsForceAndIsGoneBeforeTheNextFrame()
        {
            // A 1 kg box hung by its top edge: a hinge that takes 1.4 times
            // its weight holds it, one that takes its weight / 1.4 lets go.
            float weight = 9.81f;
            float[] breakForces = { weight * 1.4f, weight / 1.4f };
            foreach (float breakForce in breakForces)
            {
                PhysicsScene.Clear();
                Rigidbody body = PhysicsScene.Body("Weight", new Vector3(0, 5, 0));
                Component hinge = body.gameObject.AddComponent("HingeJoint");
                Assert.IsTrue(hinge is HingeJoint, "its own managed class");
                Assert.AreSame(hinge, body.gameObject.hingeJoint);
                EngineState.SetBreakForce(hinge, breakForce);
                body.gameObject.AddComponent<JointBreakListener>();

                string[] heard = PhysicsScene.RunUntilHeard(50);
                if (breakForce > weight)
                {
                    Assert.AreEqual(new string[0], heard, "holds");
                    Assert.IsNotNull(body.gameObject.hingeJoint);
                    Assert.AreEqual(5.0, body.transform.position.y, 0.01);
                    continue;
                }
                Assert.AreEqual(new[] { "Weight OnJointBreak" }, heard);
                Assert.AreEqual(1, JointBreakListener.forces.Count);
                float force = JointBreakListener.forces[0];
                Assert.IsTrue(force > breakForce, "the force that broke it: " + force);
                Assert.IsTrue(force < 3 * weight, "about the weight: " + force);
                Assert.IsNull(body.gameObject.hingeJoint, "gone before the next frame");
                Assert.IsTrue(hinge == null, "its wrapper leads nowhere");
                EngineState.PlayerFrame(0.02f);
                Assert.IsTrue(body.transform.position.y < 5.0f, "falls free");
                Assert.AreEqual(new string[0], PhysicsLog.Take(), "told once");
            }
            PhysicsScene.Clear();
        }
    }
}
