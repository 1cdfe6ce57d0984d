using System;
using System.Collections.Generic;
using QuarnTesting;

namespace SocialTests
{
    public class GameCenterRecordTests
    {
        static readonly DateTime Epoch = new DateTime(1970, 1, 1, 0, 0, 0, DateTimeKind.Utc);

        [Test]
        public void AnAchievementReadsEveryField()
        {
            List<GameCenterAchievement> list = GameCenterAchievement.FromJson(
                "[{\"identifier\":\"first\",\"hidden\":false,\"completed\":true,\"percentComplete\":100,\"lastReportedDate\":0}," +
                " {\"identifier\":\"second\",\"hidden\":true,\"completed\":false,\"percentComplete\":\"12.5\",\"lastReportedDate\":1300000000.5}]");
            Assert.AreEqual(2, list.Count);
            Assert.AreEqual("first", list[0].identifier);
            Assert.IsFalse(list[0].hidden);
            Assert.IsTrue(list[0].completed);
            Assert.AreEqual(100.0f, list[0].percentComplete);
            Assert.AreEqual(Epoch, list[0].lastReportedDate);
            Assert.AreEqual(DateTimeKind.Utc, list[0].lastReportedDate.Kind);
            Assert.AreEqual("second", list[1].identifier);
            Assert.AreEqual(12.5f, list[1].percentComplete);
            Assert.AreEqual(Epoch.AddSeconds(1300000000.5), list[1].lastReportedDate);
            Assert.AreEqual("<Achievement> identifier: first, hidden: False, completed: True, percentComplete: 100, lastReported: 1970-01-01 00:00:00",
                            list[0].ToString());
        }

        [Test]
        public void AScoreAndAPlayerReadEveryField()
        {
            GameCenterScore score = GameCenterScore.FromJson(
                "[{\"category\":\"hs\",\"formattedValue\":\"1,234\",\"value\":1234,\"playerId\":\"G:1\",\"rank\":\"3\"," +
                "\"isFriend\":true,\"alias\":\"Ann\",\"date\":86400}]")[0];
            Assert.AreEqual("hs", score.category);
            Assert.AreEqual("1,234", score.formattedValue);
            Assert.AreEqual(1234, score.value);
            Assert.AreEqual("G:1", score.playerId);
            Assert.AreEqual(3, score.rank, "an integer field takes a numeric text");
            Assert.IsTrue(score.isFriend);
            Assert.AreEqual("Ann", score.alias);
            Assert.AreEqual(Epoch.AddDays(1), score.date);
            Assert.AreEqual("<Score> category: hs, formattedValue: 1,234, date: 1970-01-02 00:00:00, rank: 3, alias: Ann", score.ToString());

            GameCenterPlayer player = GameCenterPlayer.FromJson("[{\"playerId\":\"G:2\",\"alias\":\"Bo\",\"isFriend\":false}]")[0];
            Assert.AreEqual("G:2", player.playerId);
            Assert.AreEqual("Bo", player.alias);
            Assert.IsFalse(player.isFriend);
            Assert.AreEqual("<Player> playerId: G:2, alias: Bo, isFriend: False", player.ToString());
        }

        [Test]
        public void MetadataReadsItsDescriptionKey()
        {
            Assert.AreEqual(11, GameCenterAchievementMetadata.MetadataDescriptionKey.Length);
            GameCenterAchievementMetadata metadata = GameCenterAchievementMetadata.FromJson(
                "[{\"identifier\":\"a\",\"description\":\"Done it\",\"achievedDescription\":\"other\",\"unachievedDescription\":\"Do it\"," +
                "\"hidden\":false,\"maximumPoints\":10,\"title\":\"A\"}]")[0];
            Assert.AreEqual("a", metadata.identifier);
            Assert.AreEqual("Done it", metadata.description);
            Assert.AreEqual("Do it", metadata.unachievedDescription);
            Assert.AreEqual(10, metadata.maximumPoints);
            Assert.AreEqual("A", metadata.title);
            Assert.AreEqual("<AchievementMetaData> identifier: a, hidden: False, maxPoints: 10, title: A", metadata.ToString());
        }

        [Test]
        public void TextFieldsMayBeMissingOrOfAnotherKind()
        {
            GameCenterScore score = GameCenterScore.FromJson(
                "[{\"category\":5,\"value\":1,\"rank\":1,\"isFriend\":false,\"date\":0,\"playerAlias\":\"Ann\"}]")[0];
            Assert.IsNull(score.alias, "the alias is read from \"alias\" only");
            Assert.IsNull(score.category);
            Assert.IsNull(score.formattedValue);
        }

        [Test]
        public void LeaderboardsMapCategoriesToTitles()
        {
            List<GameCenterLeaderboard> list = GameCenterLeaderboard.FromJson("{\"hs\":\"High scores\",\"odd\":7}");
            Assert.AreEqual(2, list.Count);
            var byCategory = new Dictionary<string, GameCenterLeaderboard>();
            foreach (GameCenterLeaderboard board in list)
                byCategory[board.categoryId] = board;
            Assert.AreEqual("High scores", byCategory["hs"].title);
            Assert.IsNull(byCategory["odd"].title, "a title that is not a text");
            Assert.AreEqual("<Leaderboard> title: High scores, categoryId: hs", byCategory["hs"].ToString());
            Assert.AreEqual(0, GameCenterLeaderboard.FromJson("{}").Count);
            Assert.Throws<FormatException>(() => GameCenterLeaderboard.FromJson("[]"));
        }

        [Test]
        public void EmptyListsAndBrokenLists()
        {
            Assert.AreEqual(0, GameCenterAchievement.FromJson("[]").Count);
            Assert.AreEqual(0, GameCenterScore.FromJson(" [ ] ").Count);
            string goodScore = "{\"value\":1,\"rank\":1,\"isFriend\":true,\"date\":0}";
            var broken = new[]
            {
                "a table, not a list", "{}",
                "nothing", "",
                "an element that is not a table", "[" + goodScore + ", 1]",
                "a score without isFriend", "[" + goodScore + ", {\"value\":1,\"rank\":1,\"date\":0}]",
                "isFriend as a number", "[{\"value\":1,\"rank\":1,\"isFriend\":1,\"date\":0}]",
                "a value with a fraction", "[{\"value\":12.5,\"rank\":1,\"isFriend\":true,\"date\":0}]",
                "a value past 32 bits", "[{\"value\":3000000000,\"rank\":1,\"isFriend\":true,\"date\":0}]",
                "a value in exponent form", "[{\"value\":1e20,\"rank\":1,\"isFriend\":true,\"date\":0}]",
                "a missing rank", "[{\"value\":1,\"isFriend\":true,\"date\":0}]",
                "a date that is a word", "[{\"value\":1,\"rank\":1,\"isFriend\":true,\"date\":\"today\"}]",
                "a date past the calendar", "[{\"value\":1,\"rank\":1,\"isFriend\":true,\"date\":1e300}]",
            };
            for (int i = 0; i < broken.Length; i += 2)
                Assert.Throws<FormatException>(() => GameCenterScore.FromJson(broken[i + 1]), broken[i]);
            Assert.Throws<FormatException>(() => GameCenterAchievement.FromJson("{}"));
            Assert.Throws<FormatException>(() => GameCenterAchievement.FromJson(
                "[{\"hidden\":false,\"completed\":true,\"lastReportedDate\":0}]"), "no percentage");
            Assert.Throws<FormatException>(() => GameCenterPlayer.FromJson("[{\"playerId\":\"x\"}]"), "no friend flag");
        }
    }
}
