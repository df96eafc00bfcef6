// Task conditions as Java: tokens, the translated expression for untyped and
// typed parameters, errors, and the declarations of the parameters read.
#include "generation/zqrjconditionparser.h"
#include "test_zqrgen_support.h"

namespace {

// Runs the scanner over the whole text and pairs each token with its type. TokenType() describes
// the token that NextToken() has just returned, so it is read after that call. The loop ends only
// if every NextToken() moves forward, even on bad input.
std::vector<std::pair<std::string, int>> Tokens(const std::string &text) {
  TZQRJConditionScanner s;
  s.SetText(text);
  std::vector<std::pair<std::string, int>> out;
  while (!s.AtEnd()) {
    std::string t = s.NextToken();
    out.emplace_back(t, s.TokenType());
  }
  return out;
}

// Process P (input mode String, limit double) with task T running program
// Prog (inputs n int, c char, f boolean, s String, t Float) and task U
// running program Other (output grade char, total long).
const char *const TypedDoc =
    "<ZQR VER=\"1.0\" MAXID=\"100\"><PROCS><PROC OID=\"PROC1\" NAME=\"P\">"
    "<INBOX><PARAM OID=\"PARAM1\" NAME=\"mode\" TYPE=\"String\"/><PARAM OID=\"PARAM2\" NAME=\"limit\" TYPE=\"double\"/></INBOX>"
    "<TASKS><ACTIVITY OID=\"ACTIVITY1\" NAME=\"T\" PROGRAM=\"Prog\" PROGRAMID=\"PROGRAM1\"/>"
    "<ACTIVITY OID=\"ACTIVITY2\" NAME=\"U\" PROGRAM=\"Other\" PROGRAMID=\"PROGRAM2\"/></TASKS>"
    "</PROC></PROCS><PROGRAMS>"
    "<PROGRAM OID=\"PROGRAM1\" NAME=\"Prog\"><INBOX><PARAM OID=\"PARAM10\" NAME=\"n\" TYPE=\"int\"/>"
    "<PARAM OID=\"PARAM11\" NAME=\"c\" TYPE=\"char\"/><PARAM OID=\"PARAM12\" NAME=\"f\" TYPE=\"boolean\"/>"
    "<PARAM OID=\"PARAM13\" NAME=\"s\" TYPE=\"String\"/><PARAM OID=\"PARAM14\" NAME=\"t\" TYPE=\"Float\"/></INBOX></PROGRAM>"
    "<PROGRAM OID=\"PROGRAM2\" NAME=\"Other\"><OUTBOX><PARAM OID=\"PARAM20\" NAME=\"grade\" TYPE=\"char\"/>"
    "<PARAM OID=\"PARAM21\" NAME=\"total\" TYPE=\"long\"/></OUTBOX></PROGRAM>"
    "</PROGRAMS><RESOURCES/></ZQR>";

// Adds nothing to the base fixture, which supplies Load() and model; it only gives the typed tests
// their own suite name.
class ZQRJCondition : public ZQRGenTest {};

} // namespace

TEST(ZQRJConditionScanner, Tokens) {
  using V = std::vector<std::pair<std::string, int>>;
  // The scanner knows no keywords: "and" comes out as a plain ttParameter, and telling it from a
  // name is left to the parser. Quotes are stripped, so only the type separates 'on' from a name.
  EXPECT_EQ(Tokens("A.x = 5 and B = 'on'"),
            (V{{"A.x", ttParameter}, {"=", ttOperator}, {"5", ttNumber}, {"and", ttParameter}, {"B", ttParameter},
               {"=", ttOperator}, {"on", ttString}}));
  // A lower-case e ends a number.
  EXPECT_EQ(Tokens("1e5"), (V{{"1", ttNumber}, {"e5", ttParameter}}));
  // A sign directly before a digit belongs to the number, while a sign directly after one spoils
  // the whole token, so "1-" is a single error.
  EXPECT_EQ(Tokens("1E5 -2.5 +3 1-"), (V{{"1E5", ttNumber}, {"-2.5", ttNumber}, {"+3", ttNumber}, {"1-", ttError}}));
  // Two-character operators win over single ones. The blank keeps "<" and ">" apart; without it
  // they would be read as "<>".
  EXPECT_EQ(Tokens("<=<>>=< >#=()"), (V{{"<=", ttOperator}, {"<>", ttOperator}, {">=", ttOperator}, {"<", ttOperator},
                                       {">", ttOperator}, {"#", ttOperator}, {"=", ttOperator}, {"(", ttParenthesis},
                                       {")", ttParenthesis}}));
  // The other kind of quote is ordinary text inside a string, and an unclosed string runs to the
  // end of the input without an error type.
  EXPECT_EQ(Tokens("\"a 'b\" 'open"), (V{{"a 'b", ttString}, {"open", ttString}}));
  EXPECT_EQ(Tokens("@ _x9"), (V{{"@", ttError}, {"_x9", ttParameter}}));
  EXPECT_TRUE(Tokens("").empty());
  // Blanks alone still give one whitespace token, because the scanner is not at its end before
  // reading them. The parser reports that type when an operand is missing.
  EXPECT_TRUE(Tokens("   ").size() == 1 && Tokens("   ")[0].second == ttWhiteSpace);
}

// Without SetTask() no types are known, so even numbers are quoted and compared as strings.
// Ordering goes through compareTo, which is lexical: "10" sorts before "9".
TEST(ZQRJConditionParser, UntypedParametersCompareAsText) {
  struct Case {
    const char *Condition;
    const char *Java;
    std::vector<std::string> Params;
  };
  // A dot in a name becomes an underscore behind the prefix p_, so A.x turns into p_A_x.
  // Parameters() keeps the original spelling and lists a repeated name once. Quotes and
  // backslashes in a literal are escaped again for Java.
  const Case cases[] = {
      {"A.x = 5 and B = 'on'", " p_A_x.equals(\"5\")  &&  p_B.equals(\"on\") ", {"A.x", "B"}},
      {"B = \"on\"", " p_B.equals(\"on\") ", {"B"}},
      {"a = 1 and b = 2 and c = 3", " p_a.equals(\"1\")  &&  p_b.equals(\"2\")  &&  p_c.equals(\"3\") ", {"a", "b", "c"}},
      {"a # 'x' or a <> 'y'", " !(p_a.equals(\"x\"))  ||  !(p_a.equals(\"y\")) ", {"a"}},
      {"(a < 'm') xor a >= b", " (  p_a.compareTo(\"m\")<0  )  ^  p_a.compareTo(p_b)>=0 ", {"a", "b"}},
      {"true and x eq 'a\"b\\\\'", " true  &&  p_x.equals(\"a\\\"b\\\\\\\\\") ", {"x"}},
      {"TRUE OR x = 1  ", " true  ||  p_x.equals(\"1\") ", {"x"}},
      {"f = true", " p_f.equals(\"true\") ", {"f"}},
  };
  // One parser serves all cases, so each Translate() must start with fresh errors and parameters;
  // leftovers from the previous case would fail the checks below.
  TZQRJConditionParser p;
  for (const Case &c : cases) {
    EXPECT_EQ(p.Translate(c.Condition), c.Java) << c.Condition;
    EXPECT_EQ(p.ErrorText(), "") << c.Condition;
    EXPECT_EQ(p.Parameters(), c.Params) << c.Condition;
  }
}

TEST(ZQRJConditionParser, ErrorsLeaveOutTheirComparison) {
  struct Case {
    const char *Condition;
    const char *Java;
    const char *Error;
  };
  // Parsing goes on after an error, and the output may then be invalid Java: with "nand" two
  // comparisons stand side by side with no operator. Callers must therefore look at ErrorText()
  // before using the result.
  const Case cases[] = {
      {"", "", "Unexpected (left) token type:  (WhiteSpace)"},
      {"a = 1 nand b = 2", " p_a.equals(\"1\")  p_b.equals(\"2\") ", "Unknown logic operator: nand"},
      {"a is 1", "", "Invalid Operator is"},
      {"a = @", "", "Unexpected (right) token type: @ (Error)"},
      {"a ( 1", "", "Unexpected (op) token type: ( (Parenthesis)"},
      {"a = 1 5 b = 2", " p_a.equals(\"1\")  p_b.equals(\"2\") ", "Unexpected token type: 5 (Number)"},
      // Unbalanced parentheses: nothing after a stray ")" is dropped unseen.
      {"(a = 1", " (  p_a.equals(\"1\") ", "Unbalanced parentheses: \"(\" without \")\""},
      {"a = 1) or b = 2", " p_a.equals(\"1\")  ||  p_b.equals(\"2\") ", "Unbalanced parentheses: \")\" without \"(\""},
      {"((a = 1) or b = 2", " (  (  p_a.equals(\"1\")  )  ||  p_b.equals(\"2\") ",
       "Unbalanced parentheses: \"(\" without \")\""},
      // A missing operand.
      {"a = 1 and", " p_a.equals(\"1\")  && ", "Unexpected (left) token type:  (WhiteSpace)"},
  };
  TZQRJConditionParser p;
  for (const Case &c : cases) {
    EXPECT_EQ(p.Translate(c.Condition), c.Java) << c.Condition;
    // Only the first message is compared, since one mistake can lead to further lines. With a
    // single line, find() returns npos and substr() keeps it whole.
    EXPECT_EQ(p.ErrorText().substr(0, p.ErrorText().find('\n')), c.Error) << c.Condition;
  }
  // Balanced ones are no error, however deep.
  p.Translate("((a = 1) and ((b = 2)))");
  EXPECT_EQ(p.ErrorText(), "");
  // Deep nesting is refused, not recursed into without bound, and said once.
  p.Translate(std::string(100000, '('));
  // The full text is compared here, so no message about unbalanced parentheses may follow the
  // depth error.
  EXPECT_EQ(p.ErrorText(), "Condition nested too deeply");
}

TEST_F(ZQRJCondition, TypedParametersCompareByValue) {
  Load(TypedDoc);
  pugi::xml_node proc = model.FindNodeByOID("PROC1");
  TZQRJConditionParser p;
  // The task stays set across the Translate() calls below. A bare name is looked up in the inputs
  // of the task's program, PROC.x in the process inputs, and U.x in the outputs of task U's
  // program.
  p.SetTask(&model, proc, model.FindNodeByOID("ACTIVITY1"));
  struct Case {
    const char *Condition;
    const char *Java;
  };
  // A literal that fits the parameter's type is compared directly; otherwise the parameter goes
  // through String.valueOf and is compared as text, as with n and 'x'. The number is rewritten for
  // Java: 010 becomes 10, since Java would read it as octal 8, and 99999999999 gets ".0" because
  // it exceeds the int range. Float is not among the typed cases, so t compares as text.
  const Case cases[] = {
      {"n = 5", " p_n==5 "},
      {"n # 5 and n <> '7'", " p_n!=5  &&  p_n!=7 "},
      {"n > 010 or n <= 1.5E3", " p_n>10  ||  p_n<=1500.0 "},
      {"n < 99999999999", " p_n<99999999999.0 "},
      {"n >= 'x'", " String.valueOf(p_n).compareTo(\"x\")>=0 "},
      {"c = 'A' and c < \"\\\"", " p_c=='A'  &&  p_c<'\\\\' "},
      {"c = 'AB'", " String.valueOf(p_c).equals(\"AB\") "},
      {"f = true and f # 'FALSE'", " p_f==true  &&  p_f!=false "},
      {"f > 1", " String.valueOf(p_f).compareTo(\"1\")>0 "},
      {"s = 5 and s > 'k'", " p_s.equals(\"5\")  &&  p_s.compareTo(\"k\")>0 "},
      {"t = 1", " p_t.equals(\"1\") "},
      {"PROC.limit >= 1.5 and PROC.mode = 'fast'", " p_PROC_limit>=1.5  &&  p_PROC_mode.equals(\"fast\") "},
      {"U.grade = n and U.total > PROC.limit", " p_U_grade==p_n  &&  p_U_total>p_PROC_limit "},
      {"n = s", " String.valueOf(p_n).equals(p_s) "},
      {"5 = 5", " \"5\".equals(\"5\") "},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(p.Translate(c.Condition), c.Java) << c.Condition;
    EXPECT_EQ(p.ErrorText(), "") << c.Condition;
  }

  p.Translate("n = 1 and c = 'x' and f = true and s = 'a' and t = 2 and PROC.limit > 1 and U.grade = 'A' and "
              "U.total > 3 and nope = 1");
  // Declarations cover the last translated condition, sorted by name without regard to case.
  // Values arrive as strings and are unpacked to the primitive type; nope, which no inbox
  // declares, stays a String. Bare names come from InputParams, prefixed ones from Memory under
  // the context of the process or task.
  EXPECT_EQ(p.DeclareParameters(),
            "char p_c = Char.valueOf((String)InputParams.get(\"c\")).charValue();\n"
            "boolean p_f = Boolean.valueOf((String)InputParams.get(\"f\")).booleanValue();\n"
            "int p_n = Integer.valueOf((String)InputParams.get(\"n\")).intValue();\n"
            "String p_nope = (String)InputParams.get(\"nope\");\n"
            "double p_PROC_limit = Double.valueOf((String)Memory.Load(MakeAddress(Context_PROC,Box.Input,\"limit\"))).doubleValue();\n"
            "String p_s = (String)InputParams.get(\"s\");\n"
            "String p_t = (String)InputParams.get(\"t\");\n"
            "char p_U_grade = Char.valueOf((String)Memory.Load(MakeAddress(Context_TASK_U,Box.Output,\"grade\"))).charValue();\n"
            "long p_U_total = Long.valueOf((String)Memory.Load(MakeAddress(Context_TASK_U,Box.Output,\"total\"))).longValue();\n");
}
