// Task guard conditions (COND) as Java: the scanner splits the condition text
// into tokens, the parser writes a Java boolean expression and remembers the
// parameters it reads, so that the template compiler can declare them.
//
// Comparisons follow the Java type the parameter is declared with: numbers,
// chars and booleans compare by value (==, !=, <, ...), texts with equals and
// compareTo, so every comparison compiles whatever the parameter's TYPE.
#pragma once

#include <string>
#include <vector>

#include "model/doc/datamodel.h"

// Token types, in this order; their names appear in error texts.
enum TZQRJTokenType : int {
  ttUnknown = 0,
  ttError = 1,
  ttParameter = 2,
  ttNumber = 3,
  ttString = 4,
  ttOperator = 5,
  ttParenthesis = 6,
  ttWhiteSpace = 7
};

const char *TokenTypeName(int type);

// The wrapper class of a primitive Java type ("int" -> "Integer", "char" ->
// "Char"); empty for any other type.
std::string JavaWrapperClassName(const std::string &type);

class TZQRJConditionScanner {
public:
  void SetText(const std::string &text);
  // The next token; its type is in TokenType. An exhausted text gives an
  // empty WhiteSpace token.
  std::string NextToken();

  bool AtEnd() const { return FEnd; }
  const std::string &Token() const { return FToken; }
  int TokenType() const { return FType; }

private:
  std::string FText;
  size_t FPos = 1; // 1-based
  bool FEnd = true;
  std::string FToken;
  int FType = ttError;
};

class TZQRJConditionParser {
public:
  // The task whose condition is translated next (element of the model's
  // document) and its process: parameter types come from there. Without a
  // task every parameter counts as a String.
  void SetTask(TDataModel *model, pugi::xml_node process, pugi::xml_node task);

  // The Java expression of the condition; errors are collected in ErrorText
  // and leave out the comparison they occur in.
  std::string Translate(const std::string &condition);
  // Declarations of the parameters the last Translate read, for the code of
  // the task set with SetTask; one line each, in name order.
  std::string DeclareParameters();

  const std::string &ErrorText() const { return FError; }
  // Names as written in the condition, sorted, each once.
  const std::vector<std::string> &Parameters() const { return FParams; }

  // "p_" + the name with every "." replaced by "_".
  static std::string JavaName(const std::string &name);

private:
  struct TOperand {
    std::string Token;
    int Type = ttUnknown;
    // Java type of a parameter as declared ("int", "char", "String"...).
    std::string JavaType;
    bool BoolLiteral = false;
  };

  void Expression();
  void Term();
  bool Operand(TOperand &op, const char *side);
  std::string Comparison(const TOperand &left, const std::string &op, const TOperand &right);
  void Emit(const std::string &piece);
  void AddError(const std::string &text);
  void AddParameter(const std::string &name);

  // Where the parameter of that condition name is declared, its TYPE and the
  // expression that reads its value; false when the name has no box.
  struct TLookup {
    pugi::xml_node Box;
    std::string Type;
    std::string Value;
    bool Found = false;
  };
  TLookup Lookup(const std::string &name);
  pugi::xml_node TaskReference(pugi::xml_node task);

  TZQRJConditionScanner FScanner;
  std::vector<std::string> FParams;
  std::string FError;
  std::string FOutput;
  size_t FErrorCount = 0;
  int FDepth = 0;
  bool FTooDeep = false;
  std::string FLastMissing;

  TDataModel *FModel = nullptr;
  pugi::xml_node FProcess;
  pugi::xml_node FTask;
};
