/*
 * Turns a task condition into a Java boolean expression in one left-to-right pass and then
 * declares the parameters it reads. Expression and Term call each other along the parentheses and
 * pull tokens from the scanner; Comparison picks the Java form from the operand types that Lookup
 * finds in the model. SetTask comes before Translate, and DeclareParameters after it, because the
 * declarations use the names collected by Translate and the task set last. Errors do not stop the
 * pass: they gather in FError while the output lacks the failed pieces, so a result counts only
 * when the error text is empty.
 */
#include "zqrjconditionparser.h"

#include <cctype>
#include <climits>
#include <cmath>

#include "model/base/dbg.h"
#include "model/base/utils.h"
#include "zqrgeneratordfw.h"

namespace {

// Indexed by token type in TokenTypeName, so the order must stay that of TZQRJTokenType.
const char *const TokenTypeNames[] = {"Unknown",  "Error",    "Parameter",   "Number",
                                      "String",   "Operator", "Parenthesis", "WhiteSpace"};

// Nesting beyond this is refused instead of recursing without bound.
const int MaxDepth = 200;

// The cast is needed because isalpha is undefined for the negative values a plain char can have.
bool IsLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsNumericType(const std::string &t) {
  return t == "byte" || t == "short" || t == "int" || t == "long" || t == "float" || t == "double";
}

// A number token as a Java literal of the same value: whole numbers within
// int as they are (without leading zeros, which Java reads as octal), any
// other value as a double literal.
std::string JavaNumberLiteral(const std::string &token) {
  int n = 0;
  bool whole = !token.empty();
  for (size_t i = 0; i < token.size(); ++i)
    if (!IsDigit(token[i]) && !(i == 0 && (token[i] == '+' || token[i] == '-'))) whole = false;
  // 007 gives 7. A whole number too large for int, such as 3000000000, falls through to the double
  // branch.
  if (whole && TryStrToInt(token, n)) return IntToStr(n);
  double v = 0;
  if (!TryStrToFloat(token, v)) return token;
  std::string s = FloatToStr(v);
  // Java reads bare digits as an int and rejects them beyond its range; the ".0" makes them a
  // double literal.
  if (s.find_first_of(".E") == std::string::npos) s += ".0";
  return s;
}

std::string JavaCharLiteral(char c) {
  switch (c) {
  case '\'': return "'\\''";
  case '\\': return "'\\\\'";
  case '\n': return "'\\n'";
  case '\r': return "'\\r'";
  case '\t': return "'\\t'";
  default: return std::string("'") + c + "'";
  }
}

} // namespace

const char *TokenTypeName(int type) {
  return type >= 0 && type <= ttWhiteSpace ? TokenTypeNames[type] : TokenTypeNames[ttUnknown];
}

// The match is case-sensitive. Operand and DeclareParameters take an empty result as the sign to
// treat the parameter as a String.
std::string JavaWrapperClassName(const std::string &type) {
  static const char *const map[][2] = {{"boolean", "Boolean"}, {"byte", "Byte"},   {"short", "Short"},
                                       {"int", "Integer"},     {"long", "Long"},   {"float", "Float"},
                                       {"double", "Double"},   {"char", "Char"}};
  for (const auto &m : map)
    if (type == m[0]) return m[1];
  return {};
}

// ---------------------------------------------------------------- scanner

void TZQRJConditionScanner::SetText(const std::string &text) {
  FText = text;
  FPos = 1;
  FType = ttError;
  // An empty text is at its end at once; Expression relies on this to stop every open level when
  // the nesting is too deep.
  FEnd = FText.empty();
  FToken.clear();
}

std::string TZQRJConditionScanner::NextToken() {
  FToken.clear();
  // This type stands when only blanks remain. Only the space counts as a blank; a tab becomes an
  // Error token.
  FType = ttWhiteSpace;
  const size_t n = FText.size();
  auto at = [&](size_t pos) { return FText[pos - 1]; };
  while (FPos <= n && at(FPos) == ' ') ++FPos;
  if (FPos > n) {
    FEnd = true;
    return FToken;
  }
  char c = at(FPos);
  if (c == '"' || c == '\'') {
    size_t start = ++FPos;
    while (FPos <= n && at(FPos) != c) ++FPos;
    // For 'ab' at the start of the text, start is 2 and the loop stops at 4, so substr(1, 2) gives
    // ab without its quotes. The other kind of quote may occur inside.
    FToken = FText.substr(start - 1, FPos - start);
    if (FPos <= n) ++FPos; // the closing quote
    FType = ttString;
  } else if (c == '(' || c == ')') {
    FToken = c;
    ++FPos;
    FType = ttParenthesis;
  } else if (c == '=' || c == '#') {
    FToken = c;
    ++FPos;
    FType = ttOperator;
  } else if (c == '<' || c == '>') {
    FToken = c;
    ++FPos;
    if (FPos <= n && (at(FPos) == '=' || (c == '<' && at(FPos) == '>'))) FToken += at(FPos++);
    FType = ttOperator;
  } else if (c == '+' || c == '-' || IsDigit(c)) {
    size_t start = FPos++;
    // Signs are taken anywhere so that 1E-5 stays one token. The price is that 5-3 is one token
    // too, which fails the conversion and becomes an Error.
    while (FPos <= n && (at(FPos) == '+' || at(FPos) == '-' || at(FPos) == '.' || IsDigit(at(FPos)) || at(FPos) == 'E'))
      ++FPos;
    FToken = FText.substr(start - 1, FPos - start);
    double v = 0;
    FType = TryStrToFloat(FToken, v) ? ttNumber : ttError;
  } else if (IsLetter(c) || c == '_') {
    // Dots belong to the name, so PROC.Count is one token. The words and, or, xor, eq, true and
    // false also come out as Parameter; the parser tells them apart.
    size_t start = FPos++;
    while (FPos <= n && (IsLetter(at(FPos)) || IsDigit(at(FPos)) || at(FPos) == '_' || at(FPos) == '.')) ++FPos;
    FToken = FText.substr(start - 1, FPos - start);
    FType = ttParameter;
  } else {
    FToken = c;
    ++FPos;
    FType = ttError;
  }
  // Set together with the last token, so that AtEnd is already true before another read. After
  // trailing blanks it takes one more call, which returns WhiteSpace.
  if (FPos > n) FEnd = true;
  return FToken;
}

// ---------------------------------------------------------------- parser

std::string TZQRJConditionParser::JavaName(const std::string &name) {
  std::string out = "p_" + name;
  for (char &c : out)
    if (c == '.') c = '_';
  return out;
}

void TZQRJConditionParser::SetTask(TDataModel *model, pugi::xml_node process, pugi::xml_node task) {
  FModel = model;
  FProcess = process;
  FTask = task;
}

void TZQRJConditionParser::Emit(const std::string &piece) { FOutput += " " + piece + " "; }

void TZQRJConditionParser::AddError(const std::string &text) {
  if (!FError.empty()) FError += "\n";
  FError += text;
  // Term compares this count before and after its operands to see whether its own comparison
  // failed.
  ++FErrorCount;
}

void TZQRJConditionParser::AddParameter(const std::string &name) {
  FParams.push_back(name);
  // A name read twice, as in "a = 1 or a = 2", must be declared once: Java refuses a second local
  // variable of the same name.
  SortNamesUnique(FParams);
}

// With a as int and b as String, "a = 1 and b = 'x'" gives p_a==1 && p_b.equals("x"), apart from
// extra blanks. An empty condition is an error: Term reports the left side, the operator and the
// right side as WhiteSpace.
std::string TZQRJConditionParser::Translate(const std::string &condition) {
  FOutput.clear();
  FError.clear();
  FParams.clear();
  FErrorCount = 0;
  FScanner.SetText(condition);
  FDepth = 0;
  FTooDeep = false;
  Expression();
  return FOutput;
}

void TZQRJConditionParser::Expression() {
  // The whole condition is depth 1, so 199 nested parentheses pass and the 200th is refused.
  if (++FDepth > MaxDepth) {
    AddError("Condition nested too deeply");
    FTooDeep = true;
    // Dropping the rest of the text ends the loops of all enclosing levels.
    FScanner.SetText(std::string());
    --FDepth;
    return;
  }
  // Depth 1 is the whole condition; deeper ones were opened by "(".
  const bool nested = FDepth > 1;
  bool closed = false;
  Term();
  while (!FScanner.AtEnd()) {
    std::string token = FScanner.NextToken();
    int type = FScanner.TokenType();
    if (type == ttWhiteSpace) break; // only blanks were left
    if (type == ttParenthesis && token == ")") {
      if (nested) {
        Emit(")");
        closed = true;
        break;
      }
      // A stray ")" must not end the condition early: what follows counts.
      AddError("Unbalanced parentheses: \")\" without \"(\"");
      continue;
    }
    // Operators are written in the order read, without regrouping, so Java's precedence decides: ^
    // binds before &&, and && before ||.
    if (type == ttParameter) {
      std::string word = LowerCase(token);
      if (word == "or")
        Emit("||");
      else if (word == "and")
        Emit("&&");
      else if (word == "xor")
        Emit("^");
      else
        AddError("Unknown logic operator: " + token);
    } else {
      AddError("Unexpected token type: " + token + " (" + TokenTypeName(type) + ")");
    }
    Term();
  }
  // After a depth stop the text was thrown away, so a missing ")" would be a false report.
  if (nested && !closed && !FTooDeep) AddError("Unbalanced parentheses: \"(\" without \")\"");
  --FDepth;
}

void TZQRJConditionParser::Term() {
  std::string token = FScanner.NextToken();
  int type = FScanner.TokenType();
  if (type == ttParenthesis && token == "(") {
    Emit("(");
    Expression();
    return;
  }
  // A constant alone is a full term. A left operand is therefore never a boolean literal below;
  // only a right one can be.
  if (type == ttParameter && (LowerCase(token) == "true" || LowerCase(token) == "false")) {
    Emit(LowerCase(token));
    return;
  }
  size_t errors = FErrorCount;
  TOperand left, right;
  left.Token = token;
  left.Type = type;
  Operand(left, "left");

  // All three tokens are read even after an error, so that the scan goes on behind this comparison
  // and later errors are reported as well.
  std::string op = FScanner.NextToken();
  int opType = FScanner.TokenType();
  if (opType == ttParameter) {
    if (LowerCase(op) == "eq")
      op = "=";
    else
      AddError("Invalid Operator " + op);
  } else if (opType != ttOperator) {
    AddError("Unexpected (op) token type: " + op + " (" + TokenTypeName(opType) + ")");
  }

  right.Token = FScanner.NextToken();
  right.Type = FScanner.TokenType();
  Operand(right, "right");

  // A failed comparison leaves neither output nor parameters behind.
  if (FErrorCount != errors) return;
  for (const TOperand *o : {&left, &right})
    if (o->Type == ttParameter && !o->BoolLiteral) AddParameter(o->Token);
  Emit(Comparison(left, op, right));
}

bool TZQRJConditionParser::Operand(TOperand &op, const char *side) {
  switch (op.Type) {
  case ttParameter: {
    std::string word = LowerCase(op.Token);
    if (word == "true" || word == "false") {
      op.BoolLiteral = true;
      op.Token = word;
      return true;
    }
    // Also the type of a parameter that is not found or whose TYPE is no primitive one.
    op.JavaType = "String";
    if (FTask) {
      TLookup l = Lookup(op.Token);
      if (!JavaWrapperClassName(l.Type).empty()) op.JavaType = l.Type;
    }
    return true;
  }
  case ttNumber:
  case ttString: return true;
  default:
    AddError(std::string("Unexpected (") + side + ") token type: " + op.Token + " (" + TokenTypeName(op.Type) + ")");
    return false;
  }
}

std::string TZQRJConditionParser::Comparison(const TOperand &left, const std::string &op, const TOperand &right) {
  const bool equality = op == "=" || op == "#" || op == "<>";
  // Capitals stand for literals (boolean, number, string), small letters for parameters (numeric,
  // char, boolean, String).
  auto kind = [](const TOperand &o) -> char {
    if (o.BoolLiteral) return 'B';
    if (o.Type == ttNumber) return 'N';
    if (o.Type == ttString) return 'S';
    if (IsNumericType(o.JavaType)) return 'n';
    if (o.JavaType == "char") return 'c';
    if (o.JavaType == "boolean") return 'b';
    return 's';
  };
  const char lk = kind(left), rk = kind(right);

  // By value, when both sides have a Java value of comparable primitive types.
  auto native = [&](const TOperand &o, char k, char other, std::string &out) -> bool {
    switch (k) {
    case 'n':
    case 'c':
      if (other != 'n' && other != 'c' && other != 'N' && other != 'S') return false;
      out = JavaName(o.Token);
      return true;
    case 'b':
      if (!equality || (other != 'b' && other != 'B' && other != 'S')) return false;
      out = JavaName(o.Token);
      return true;
    case 'N':
      if (other != 'n' && other != 'c') return false;
      out = JavaNumberLiteral(o.Token);
      return true;
    case 'S': {
      double v = 0;
      // A quoted number still compares by value with a numeric parameter: for an int Count, "Count
      // = '5'" gives p_Count==5, while 'abc' fails here and leads to
      // String.valueOf(p_Count).equals("abc").
      if (other == 'n' && TryStrToFloat(o.Token, v)) {
        out = JavaNumberLiteral(Trim(o.Token));
        return true;
      }
      if (other == 'c' && o.Token.size() == 1) {
        out = JavaCharLiteral(o.Token[0]);
        return true;
      }
      std::string word = LowerCase(o.Token);
      if (other == 'b' && (word == "true" || word == "false")) {
        out = word;
        return true;
      }
      return false;
    }
    case 'B':
      if (other != 'b') return false;
      out = o.Token;
      return true;
    default: return false;
    }
  };
  std::string l, r;
  // Each side is checked against the kind of the other and both must agree; otherwise l and r are
  // built anew as texts.
  if (native(left, lk, rk, l) && native(right, rk, lk, r)) {
    std::string javaOp = op == "=" ? "==" : (op == "#" || op == "<>") ? "!=" : op;
    return l + javaOp + r;
  }

  // As texts otherwise.
  auto text = [&](const TOperand &o, char k) -> std::string {
    switch (k) {
    case 's': return JavaName(o.Token);
    case 'n':
    case 'c':
    case 'b': return "String.valueOf(" + JavaName(o.Token) + ")";
    default: return "\"" + JavaEscape(o.Token) + "\"";
    }
  };
  l = text(left, lk);
  r = text(right, rk);
  if (op == "=") return l + ".equals(" + r + ")";
  if (op == "#" || op == "<>") return "!(" + l + ".equals(" + r + "))";
  // compareTo returns a negative, zero or positive int, so the operator can be applied against 0:
  // "Name < 'M'" gives p_Name.compareTo("M")<0.
  return l + ".compareTo(" + r + ")" + op + "0";
}

pugi::xml_node TZQRJConditionParser::TaskReference(pugi::xml_node task) {
  if (!task || !FModel) return {};
  std::string tag = task.name();
  pugi::xml_node ref;
  if (tag == "ACTIVITY")
    ref = FModel->FindNodeByOID(GetStrAttr(task, "PROGRAMID"));
  else if (tag == "SUBPROC")
    ref = FModel->FindNodeByOID(GetStrAttr(task, "PROCESSID"));
  // An OID that leads to another kind of element counts as no reference, which makes the parameter
  // not found.
  if (ref && std::string(ref.name()) != (tag == "ACTIVITY" ? "PROGRAM" : "PROC")) return {};
  return ref;
}

TZQRJConditionParser::TLookup TZQRJConditionParser::Lookup(const std::string &name) {
  TLookup l;
  std::string param = name;
  size_t dot = name.find('.');
  if (dot == std::string::npos) {
    l.Box = TaskReference(FTask);
    l.Value = Fmt("InputParams.get(\"%s\")", name);
  } else {
    // Only the first dot splits: T1.a.b means parameter a.b of task T1.
    std::string owner = name.substr(0, dot);
    param = name.substr(dot + 1);
    if (owner == "PROC") {
      l.Box = FProcess;
      l.Value = Fmt("Memory.Load(MakeAddress(Context_PROC,Box.Input,\"%s\"))", param);
    } else {
      for (pugi::xml_node t = FProcess.child("TASKS").first_child(); t; t = t.next_sibling())
        if (t.type() == pugi::node_element && GetStrAttr(t, "NAME") == owner) {
          l.Box = TaskReference(t);
          break;
        }
      l.Value = Fmt("Memory.Load(MakeAddress(Context_TASK_%s,Box.Output,\"%s\"))", owner, param);
    }
  }
  // The INBOX is searched first, so its TYPE wins when both boxes have the name. An empty Box
  // simply yields no PARAM nodes.
  for (const char *box : {"INBOX", "OUTBOX"}) {
    for (pugi::xml_node p = l.Box.child(box).child("PARAM"); p; p = p.next_sibling("PARAM"))
      if (GetStrAttr(p, "NAME") == param) {
        l.Type = GetStrAttr(p, "TYPE");
        l.Found = true;
        break;
      }
    if (l.Found) break;
  }
  if (!l.Found) {
    std::string where = dot == std::string::npos ? std::string() : name.substr(0, dot);
    if (l.Box && FModel)
      if (TDataObjectPtr object = FModel->ObjectForNode(l.Box)) where = object->GetDescription();
    FLastMissing = "Parameter " + param + " Cannot be found in " + where;
  }
  return l;
}

std::string TZQRJConditionParser::DeclareParameters() {
  std::string out;
  for (const std::string &name : FParams) {
    FLastMissing.clear();
    // A missing parameter is logged but still declared, as a String, because the translated
    // expression uses its variable.
    TLookup l = Lookup(name);
    if (!l.Found) Dbg().Log(FLastMissing);
    // An int Count gives: int p_Count =
    // Integer.valueOf((String)InputParams.get("Count")).intValue();
    std::string wrapper = JavaWrapperClassName(l.Type);
    if (!wrapper.empty())
      out += Fmt("%s %s = %s.valueOf((String)%s).%sValue();\n", l.Type, JavaName(name), wrapper, l.Value, l.Type);
    else
      out += Fmt("String %s = (String)%s;\n", JavaName(name), l.Value);
  }
  return out;
}
